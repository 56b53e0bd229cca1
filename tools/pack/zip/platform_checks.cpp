/*
 * Turns option values and the member list into an InputError for what Windows refuses, or into a
 * warning text that is empty when there is nothing to say. Names are GBK, so the path helpers step
 * over two-byte characters as pairs, and messages convert names to UTF-8. The machine check
 * resolves the run program, finds its member, unpacks that member's first bytes and reads the PE
 * header from them. The length checks share one count in UTF-16 units and one limit.
 */
#include "tools/pack/zip/platform_checks.h"

#include <zlib.h>

#include <cstdio>

#include "common/byte_reader.h"
#include "common/text.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/zip/member_checks.h"

namespace zipsetup::pack {
namespace {

constexpr std::size_t kMaxPath = 259;  // MAX_PATH without its terminating zero
constexpr std::size_t kMaxAppIdCharacters = 128;
// A PE header that starts beyond these bytes is not found, and the machine check then gives no
// warning.
constexpr std::size_t kHeaderBytes = 4096;  // where a PE header lies
// The longest user name Windows allows: the user's Programs folder at its
// longest.
const char kLongestUserPrograms[] = "C:\\Users\\WWWWWWWWWWWWWWWWWWWW\\AppData\\Local\\Programs";

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

Text Backslashed(const Text& name) {
    Text path;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(c) && i + 1 < name.size()) {
            path += name.substr(i++, 2);
        } else {
            path += c == '/' ? '\\' : name[i];
        }
    }
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// ASCII letters folded, as Windows compares names.
Text Folded(const Text& path) {
    Text key = Backslashed(path);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        // The second byte of a pair can lie between 0x41 and 0x5A like a capital letter; folding
        // it would make a different character.
        if (IsLeadByte(c)) ++i;
        else if (c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Both sides are folded, so "Bin/App.exe" finds "bin/app.exe". The first match wins and folders
// are passed over. The result points into `members` and holds only while that vector stays
// unchanged.
const ZipMember* FileMember(const Text& path, const std::vector<ZipMember>& members) {
    const Text key = Folded(path);
    for (const ZipMember& member : members)
        if (!member.isDirectory && Folded(member.name) == key) return &member;
    return nullptr;
}

// The first bytes of a member's data as installed.
Bytes FirstBytes(const ZipMember& member) {
    if (member.method == 0) return member.data.substr(0, kHeaderBytes);
    Bytes out(kHeaderBytes, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate, since a ZIP member has no zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Bytes();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data.data()));
    stream.avail_in = static_cast<uInt>(member.data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // Z_OK is the normal result for a larger file, whose output fills the buffer before the stream
    // ends. A failed inflate gives empty bytes, which ProgramMachine takes as no PE image.
    out.resize(result == Z_OK || result == Z_STREAM_END ? stream.total_out : 0);
    inflateEnd(&stream);
    return out;
}

std::string Utf8(const Text& gbk) { return GbkToUtf8(gbk); }

}  // namespace

void CheckAppIdOption(const std::string& appId) {
    if (appId.empty()) return;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < appId.size(); ++i) {
        const auto c = static_cast<unsigned char>(appId[i]);
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so the two bytes C3 A9 make one
        // character.
        if ((c & 0xC0) != 0x80) ++characters;
        if (c <= 0x20 || c == 0x7F)
            throw InputError("--app-id \"" + appId + "\": an AppUserModelID holds no space or control character");
    }
    if (characters > kMaxAppIdCharacters)
        throw InputError("--app-id \"" + appId + "\": an AppUserModelID has at most 128 characters, not " +
                         std::to_string(characters));
}

std::string ProgramMachine(const Bytes& image) {
    const ByteSpan bytes(image);
    if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) return std::string();
    const std::uint32_t header = ReadU32(bytes, 0x3C);
    // The size test above keeps the subtraction from wrapping. Six bytes are needed, four of
    // signature and two of machine number: in a 64-byte image the offset can be 58 at most, and
    // the machine is then read from bytes 62 and 63.
    if (header > image.size() - 6 || image.compare(header, 4, std::string("PE\0\0", 4)) != 0) return std::string();
    const std::uint16_t machine = ReadU16(bytes, header + 4);
    switch (machine) {
        case 0x014C: return "x86";
        case 0x8664: return "x64";
        case 0xAA64: return "arm64";
        default: break;
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", machine);
    return number;
}

std::string RunProgramMachineWarning(const std::string& arch, const Text& runAfterInstall,
                                     const std::vector<ZipMember>& members) {
    const Text program = ResolveRunProgram(runAfterInstall, members);
    const ZipMember* member = program.empty() ? nullptr : FileMember(program, members);
    if (!member) return std::string();
    const std::string machine = ProgramMachine(FirstBytes(*member));
    const std::string wanted = arch.empty() ? "x86" : arch;
    // An empty machine means the program is no PE image, such as a script, so there is nothing to
    // compare.
    if (machine.empty() || machine == wanted) return std::string();
    return "--run \"" + Utf8(runAfterInstall) + "\": the program " + Utf8(program) + " is built for " + machine +
           ", the package for " + wanted + " (--arch" + (arch.empty() ? ", default x86" : "") +
           "); the installer checks the PC against --arch only";
}

Text DefaultProposal(const std::string& arch, bool userScope) {
    if (userScope) return kLongestUserPrograms;
    return arch == "x64" || arch == "arm64" ? "C:\\Program Files" : "C:\\Program Files (x86)";
}

std::size_t WindowsPathLength(const Text& path) {
    std::size_t units = 0;
    // A pair takes one step and so adds one unit; a lead byte with nothing after it also counts as
    // one.
    for (std::size_t i = 0; i < path.size(); ++i, ++units)
        if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
    return units;
}

std::string LongPathWarning(const Text& proposal, const std::vector<ZipMember>& members) {
    const ZipMember* longest = nullptr;
    std::size_t length = 0;
    for (const ZipMember& member : members) {
        const std::size_t installed = WindowsPathLength(proposal + "\\" + Backslashed(member.name));
        // Strictly greater, so the first of several equally long members is the one named.
        if (installed > length) {
            length = installed;
            longest = &member;
        }
    }
    // Under "C:\Program Files" (16 characters) and the joining backslash, a member name of 242
    // units gives exactly 259 and passes; 243 gives a warning.
    if (!longest || length <= kMaxPath) return std::string();
    return Utf8(Backslashed(longest->name)) + ": installed under " + Utf8(proposal) + " its path has " +
           std::to_string(length) +
           " characters, more than the 259 that programs and Explorer without long-path support open; the "
           "installer writes it, but the software may not find it (shorter names, or a shorter folder)";
}

void CheckStartablePaths(const Text& proposal, const Text& runAfterInstall, const Text& shortcutSpec,
                         const std::vector<ZipMember>& members) {
    auto check = [&](const std::string& option, const Text& relative) {
        // An option that names no program leaves nothing to measure.
        if (relative.empty()) return;
        const std::size_t length = WindowsPathLength(proposal + "\\" + Backslashed(relative));
        if (length > kMaxPath)
            throw InputError(option + ": " + Utf8(Backslashed(relative)) + " installed under " + Utf8(proposal) +
                             " has a path of " + std::to_string(length) +
                             " characters; Windows starts no program and saves no shortcut past 259");
    };
    check("--run \"" + Utf8(runAfterInstall) + "\"", ResolveRunProgram(runAfterInstall, members));
    const std::vector<Text> pieces = SplitText(shortcutSpec, "|");
    // Only the piece before the first "|" is a path inside the installation folder.
    if (!pieces.empty()) check("--shortcut \"" + Utf8(shortcutSpec) + "\"", pieces[0]);
}

}  // namespace zipsetup::pack
