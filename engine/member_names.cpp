#include "engine/member_names.h"

#include "common/gbk_characters.h"
#include "common/text.h"

namespace zipsetup {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every directory,
// whatever follows the first dot.
bool IsReservedDeviceName(const Text& component) {
    Text base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = AsciiUpper(c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

Text WithBackslashes(Text name) {
    for (char& c : name) {
        if (c == '/') c = '\\';  // 0x2F is never the second byte of a character
    }
    return name;
}

}  // namespace

Text MemberDestination(const Text& targetDirectory, const Text& memberName) {
    Text path = targetDirectory;
    if (LastByte(path) != '\\') path += '\\';
    return path + WithBackslashes(memberName);
}

std::vector<Text> MemberPathComponents(const Text& memberName) {
    std::vector<Text> components;
    for (Text& component : SplitGbk(WithBackslashes(memberName), "\\"))
        if (!component.empty()) components.push_back(std::move(component));
    return components;
}

bool MemberNameIsSafe(const Text& memberName) {
    if (memberName.size() >= kMaxMemberNameBytes) return false;
    const Text name = WithBackslashes(memberName);
    if (!name.empty() && name[0] == '\\') return false;
    // No byte 0x3A is ever part of a two-byte character.
    if (name.find(':') != Text::npos) return false;
    for (const Text& component : SplitGbk(name, "\\")) {
        if (component.empty()) continue;  // "a//b" and a trailing slash
        // Windows drops trailing dots and spaces; "." and ".." end in a dot.
        const char last = component.back();
        if (last == '.' || last == ' ') return false;
        if (IsReservedDeviceName(component)) return false;
    }
    return true;
}

}  // namespace zipsetup
