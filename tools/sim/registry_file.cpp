/*
 * Turns the text of a registry export into calls on the simulated registry. LoadRegistryFile
 * brings the bytes to UTF-8, joins continued lines and applies each line as soon as it is parsed,
 * so a failure leaves the changes of the lines before it in place. The key of the last bracketed
 * line is carried along and receives the values that follow. The helpers report a bare reason for
 * a failure, to which LoadRegistryFile adds the line number. Names and strings become GBK just
 * before they are handed to the host registry.
 */
#include "tools/sim/registry_file.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "common/utf8.h"
#include "engine/registry.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"

namespace zipsetup::sim {

namespace {

// The registry editor's exports and their hex(2) and hex(7) data are
// UTF-16 LE; a surrogate without its partner reads as U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes) {
    return Utf16ToUtf8(Utf16FromBytes(bytes, ByteOrder::kLittleEndian));
}

// A key as the host functions take it. The path has neither the root's name nor a backslash in
// front, and is empty for the root itself.
struct KeyAddress {
    platform::RegistryKey root = 0;
    Text path;  // GBK
    host::RegistryView view = host::RegistryView::Native;
};

bool ToGbk(const std::string& utf8, Text* gbk, std::string* error) {
    std::string bad;
    if (Utf8ToGbk(utf8, gbk, &bad)) return true;
    *error = "not representable in code page 936: " + bad;
    return false;
}

// Splits at the first backslash: "HKLM\SOFTWARE\WOW6432Node\Acme" becomes root kHkeyLocalMachine,
// path "SOFTWARE\Acme" and the Wow32 view. A root outside the list below is an error, not a guess.
std::optional<KeyAddress> ParseKey(const std::string& name, std::string* error) {
    const std::size_t slash = name.find('\\');
    const std::string rootName = name.substr(0, slash);
    // Without a backslash the whole name is the root. The test is needed because npos + 1 wraps to
    // 0, which would repeat the root's name as the path.
    const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    KeyAddress key;
    if (rootName == "HKEY_LOCAL_MACHINE" || rootName == "HKLM") {
        key.root = kHkeyLocalMachine;
    } else if (rootName == "HKEY_CURRENT_USER" || rootName == "HKCU") {
        key.root = kHkeyCurrentUser;
    } else if (rootName == "HKEY_CLASSES_ROOT" || rootName == "HKCR") {
        key.root = kHkeyClassesRoot;
    } else if (rootName == "HKEY_USERS" || rootName == "HKU") {
        key.root = kHkeyUsers;
    } else if (rootName == "HKEY_CURRENT_CONFIG" || rootName == "HKCC") {
        key.root = kHkeyCurrentConfig;
    } else {
        *error = "unknown root key: " + rootName;
        return std::nullopt;
    }
    std::string path = rest;
    const std::string wow = "SOFTWARE\\WOW6432Node";
    // The prefix has to end at the end of the path or at a backslash, so that
    // "SOFTWARE\WOW6432NodeX" stays a key of its own in the native view.
    if (key.root == kHkeyLocalMachine && path.size() >= wow.size() &&
        path.compare(0, wow.size(), wow) == 0 &&
        (path.size() == wow.size() || path[wow.size()] == '\\')) {
        key.view = host::RegistryView::Wow32;
        path = "SOFTWARE" + path.substr(wow.size());
    }
    if (!ToGbk(path, &key.path, error)) return std::nullopt;
    return key;
}

// A quoted string at `at` (on the opening quote); `at` ends past the closing
// quote.
std::optional<std::string> ParseQuoted(const std::string& line, std::size_t* at) {
    // A backslash is dropped and the character after it taken as it stands, so "C:\\a" in the file
    // gives C:\a. There are no escapes with a meaning of their own.
    std::string text;
    for (std::size_t i = *at + 1; i < line.size(); ++i) {
        // Tested before the quote, so that an escaped quote doesn't end the string.
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else if (line[i] == '"') {
            *at = i + 1;
            return text;
        } else {
            text += line[i];
        }
    }
    // No closing quote was found; `at` keeps its old value.
    return std::nullopt;
}

// Reads numbers of one or two hex digits between commas: "41,0,a" gives the bytes 41 00 0A. Blanks
// are ignored, an empty place between commas adds nothing, and an empty list gives empty bytes
// rather than nullopt.
std::optional<std::string> ParseHexBytes(const std::string& list) {
    std::string bytes;
    std::string digits;
    auto flush = [&]() -> bool {
        if (digits.empty()) return true;
        // With at most two hex digits, the conversion below can't throw and its result fits a
        // byte.
        if (digits.size() > 2) return false;
        bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
        digits.clear();
        return true;
    };
    for (char c : list) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ',') {
            if (!flush()) return std::nullopt;
        } else if (c != ' ' && c != '\t') {
            return std::nullopt;
        }
    }
    // The last number has no comma after it and is still waiting in `digits`.
    if (!flush()) return std::nullopt;
    return bytes;
}

// The data as RegQueryValueExA returns it; nullopt for a deletion ("-").
bool ParseData(const std::string& data, std::optional<Bytes>* value, std::string* error) {
    // The result has two layers: the return value says whether the data could be read, and an
    // empty `value` that it asks for a deletion.
    if (data == "-") {
        value->reset();
        return true;
    }
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        const auto text = ParseQuoted(data, &at);
        if (!text) {
            *error = "unterminated string";
            return false;
        }
        Text gbk;
        if (!ToGbk(*text, &gbk, error)) return false;
        *value = gbk + '\0';
        return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = data.substr(6);
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
        // Eight digits are the most that fit 32 bits. The check for no digits is separate because
        // strtoul reads an empty string as 0 and leaves `end` on the terminator.
        if (digits.empty() || digits.size() > 8 || *end != '\0') {
            *error = "bad dword: " + digits;
            return false;
        }
        const auto number = static_cast<std::uint32_t>(parsed);
        Bytes bytes;
        // Lowest byte first, as a DWORD lies in memory: dword:00000102 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
        *value = bytes;
        return true;
    }
    if (data.compare(0, 3, "hex") == 0) {
        const std::size_t colon = data.find(':');
        if (colon == std::string::npos) {
            *error = "hex data without a colon";
            return false;
        }
        // Plain "hex:" counts as type 3; "hex(7):" gives "7". The type decides only whether the
        // bytes are converted below, and isn't stored with the value.
        std::string type = "3";
        if (data[3] == '(') type = data.substr(4, data.find(')') - 4);
        const auto bytes = ParseHexBytes(data.substr(colon + 1));
        if (!bytes) {
            *error = "bad hex data";
            return false;
        }
        if (type == "2" || type == "7") {
            // Strings in UTF-16 LE: the ANSI functions return them in GBK.
            Text gbk;
            // No zero is appended here, unlike for a quoted string: the data brings its own
            // terminators.
            if (!ToGbk(Utf16LeToUtf8(*bytes), &gbk, error)) return false;
            *value = gbk;
        } else {
            *value = *bytes;
        }
        return true;
    }
    *error = "unknown value data: " + data;
    return false;
}

}  // namespace

bool LoadRegistryFile(const std::string& bytes, std::string* error) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[1]) == 0xFE) {
        text = Utf16LeToUtf8(std::string_view(bytes).substr(2));
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    std::istringstream lines(text);
    std::string line;
    std::optional<KeyAddress> key;
    // Counts the lines read from the file, so an error in a joined value names the last line that
    // was joined.
    int number = 0;
    bool headerSeen = false;
    // `why` may refer to *error itself: the new message is complete before it is assigned.
    auto fail = [&](const std::string& why) {
        *error = "registry file line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Values may continue on the next line after a trailing backslash.
        while (!line.empty() && line.back() == '\\' && line.find('=') != std::string::npos) {
            std::string next;
            if (!std::getline(lines, next)) break;
            ++number;
            if (!next.empty() && next.back() == '\r') next.pop_back();
            // The backslash and the next line's indent go: a value ending in "41,\" followed by "
            // 42" reads "41,42". A blank next line needs its own case, since substr throws when
            // given npos.
            line.pop_back();
            line += next.substr(next.find_first_not_of(" \t") == std::string::npos
                                    ? next.size()
                                    : next.find_first_not_of(" \t"));
        }
        const std::size_t start = line.find_first_not_of(" \t");
        // Runs before the header check, so blank lines and comments may stand above the header.
        if (start == std::string::npos || line[start] == ';') continue;
        line = line.substr(start);
        if (!headerSeen) {
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") {
                return fail("not a registry file");
            }
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            // The last bracket closes the key, so a key name may itself contain ']'.
            const std::size_t close = line.rfind(']');
            if (close == std::string::npos) return fail("unterminated key");
            const bool remove = line.size() > 1 && line[1] == '-';
            // The minus sign shifts the start by one: in "[-HKLM\A]" the bracket is at 8, and six
            // characters from 2 give "HKLM\A".
            key = ParseKey(line.substr(remove ? 2 : 1, close - (remove ? 2 : 1)), error);
            if (!key) return fail(*error);
            if (remove) {
                host::DeleteRegistryKey(key->root, key->path, key->view);
                // A deleted key can't take values; a value line before the next key fails below.
                key.reset();
            } else {
                host::AddRegistryKey(key->root, key->path, key->view);
            }
            continue;
        }
        if (!key) return fail("a value outside a key");
        std::string name;
        std::size_t at = 0;
        // '@' stands for the key's default value, whose name is the empty string.
        if (line[0] == '@') {
            at = 1;
        } else if (line[0] == '"') {
            const auto quoted = ParseQuoted(line, &at);
            if (!quoted) return fail("unterminated value name");
            name = *quoted;
        } else {
            return fail("unreadable line");
        }
        if (at >= line.size() || line[at] != '=') return fail("no '=' after the value name");
        Text gbkName;
        if (!ToGbk(name, &gbkName, error)) return fail(*error);
        std::optional<Bytes> value;
        if (!ParseData(line.substr(at + 1), &value, error)) return fail(*error);
        // Empty bytes still count as a value and are set; only an empty optional deletes.
        if (value) {
            host::SetRegistryValue(key->root, key->path, gbkName, *value, key->view);
        } else {
            host::DeleteRegistryValue(key->root, key->path, gbkName, key->view);
        }
    }
    if (!headerSeen) return fail("empty registry file");
    return true;
}

}  // namespace zipsetup::sim
