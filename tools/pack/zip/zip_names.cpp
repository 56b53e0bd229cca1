/*
 * Makes archive member names fit for extraction on Windows, first by supplying folder entries and
 * then by refusing what cannot be installed. Both public functions split a name at "/", rejoin
 * leading parts into folder paths and compare those paths case folded, walking the members once in
 * archive order because a folder has to come before its contents. AddMissingFolderEntries rebuilds
 * the list and CheckArchiveMembers only reads it, throwing InputError at the first problem. An
 * archive that lacks folder entries passes the check only if the entries were added beforehand.
 */
#include "tools/pack/zip/zip_names.h"

#include <set>

#include "common/gbk_characters.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace {

// The name's parts between "/" bytes ("/" is never the second byte of a
// GBK character), the trailing "/" of a folder left out.
std::vector<Text> SplitName(const Text& name) {
    // Examples: "a/b/" gives {"a", "b"}, "/a" gives {"", "a"}, "a//b" gives {"a", "", "b"} and an
    // empty name gives {""}. The result holds at least one part, so callers may compute
    // parts.size() - 1, and PartProblem reports the empty parts.
    std::vector<Text> parts;
    Text part;
    for (char c : name) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty() || parts.empty()) parts.push_back(part);
    return parts;
}

// Folds ASCII letters to lower case, stepping over two-byte characters
// whose second byte may look like a letter.
Text FoldCase(const Text& text) {
    Text folded = text;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        // In the bytes 0x81 0x41 the second is half of a character, not "A"; lowering it would
        // turn the name into another one. A lead byte at the very end has no partner and stays as
        // it is.
        if (IsGbkLeadByte(c) && i + 1 < folded.size()) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Why Windows cannot take `part` as a file or folder name; empty when it can.
std::string PartProblem(const Text& part) {
    if (part.empty()) return "it has an empty path part (a leading or doubled \"/\")";
    if (part == "." || part == "..") return "it has a \"" + part + "\" path part, which leads outside the target folder";
    for (std::size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        // The second byte of a GBK character can equal a backslash (0x5C) or "|" (0x7C), so it
        // must not reach the tests below.
        if (IsGbkLeadByte(c) && i + 1 < part.size()) {
            ++i;
            continue;
        }
        if (c < 0x20) return "it holds a control character";
        if (c == '\\') return "it holds a backslash (use \"/\" between folders)";
        if (std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos)
            return std::string("it holds the character ") + static_cast<char>(c) + ", which Windows does not allow in file names";
    }
    // A GBK second byte is 0x40 or higher, so a last byte equal to a dot (0x2E) or a blank (0x20)
    // is a character of its own.
    const char last = part.back();
    if (last == '.' || last == ' ') return "a path part ends in a dot or a blank, which Windows drops";
    // Windows reserves device names with an extension too, so the text before the first dot
    // counts: "NUL.tar.gz" gives "nul", and "con .txt" gives "con" once the blank is gone.
    Text stem = FoldCase(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::set<Text> kDevices = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4",
                                            "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                            "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    if (kDevices.count(stem)) return "\"" + part + "\" is a reserved device name on Windows";
    return std::string();
}

Text JoinParts(const std::vector<Text>& parts, std::size_t count) {
    Text path;
    for (std::size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
    return path;
}

}  // namespace

std::size_t AddMissingFolderEntries(std::vector<ZipMember>* members) {
    std::set<Text> folders;  // case folded, as the installer's folders exist once made
    std::set<Text> madeHere;  // the entries added, which stand for a later entry of the same folder
    std::vector<ZipMember> complete;
    std::size_t added = 0;
    for (ZipMember& member : *members) {
        const std::vector<Text> parts = SplitName(member.name);
        // For "a/b/x.txt" followed by "a/", the entries "a/" and "a/b/" are made before the file
        // and the later "a/" is dropped here, since CheckArchiveMembers would refuse it as a
        // duplicate. A folder the archive itself lists twice is kept and refused there.
        if (member.isDirectory && madeHere.count(FoldCase(JoinParts(parts, parts.size())))) continue;
        const std::size_t own = member.isDirectory ? parts.size() : parts.size() - 1;
        for (std::size_t n = 1; n <= own; ++n) {
            // Going from the outermost folder inwards puts parents ahead of their subfolders; a
            // path already in the set needs no entry.
            if (!folders.insert(FoldCase(JoinParts(parts, n))).second) continue;
            if (n == parts.size()) continue;  // the member is this folder's own entry
            ZipMember folder;
            folder.name = JoinParts(parts, n) + "/";
            folder.isDirectory = true;
            folder.externalAttributes = kDosDirectoryAttribute;
            folder.dosDateTime = member.dosDateTime;
            madeHere.insert(FoldCase(JoinParts(parts, n)));
            complete.push_back(std::move(folder));
            ++added;
        }
        complete.push_back(std::move(member));
    }
    *members = std::move(complete);
    return added;
}

void CheckArchiveMembers(const std::vector<ZipMember>& members, const std::string& origin) {
    if (members.empty())
        throw InputError(origin + ": there is nothing to install (the archive would have no members)");
    std::set<Text> seen;     // every member, case folded, without a trailing "/"
    std::set<Text> folders;  // folders that exist once the members so far are extracted
    for (const ZipMember& member : members) {
        const std::string shown = "\"" + GbkToUtf8(member.name) + "\"";
        auto refuse = [&](const std::string& why) {
            return InputError(origin + ": the member " + shown + " cannot be installed: " + why);
        };
        if (member.name.empty()) throw InputError(origin + ": a member has an empty name");
        // LayOutZip passes the name on as a C string, which would end at the zero byte.
        if (member.name.find('\0') != Text::npos) throw refuse("its name holds a zero byte");
        if (member.name.size() > kMaxMemberNameBytes)
            throw refuse("its name is " + std::to_string(member.name.size()) + " bytes long; the installer takes at most " +
                         std::to_string(kMaxMemberNameBytes));
        const std::vector<Text> parts = SplitName(member.name);
        for (const Text& part : parts) {
            const std::string problem = PartProblem(part);
            if (!problem.empty()) throw refuse(problem);
        }
        // The trailing "/" is gone from the key, so a folder "docs/" and a file "Docs" collide as
        // well.
        const Text key = FoldCase(JoinParts(parts, parts.size()));
        if (!seen.insert(key).second)
            throw refuse("an earlier member has the same name (Windows does not tell upper and lower case apart)");
        if (member.isDirectory) {
            // A folder entry counts for its parents too: after "a/b/", a file "a/x.txt" is
            // accepted without an entry for "a/".
            for (std::size_t n = 1; n <= parts.size(); ++n) folders.insert(FoldCase(JoinParts(parts, n)));
        } else if (parts.size() > 1) {
            const Text parent = JoinParts(parts, parts.size() - 1);
            if (!folders.count(FoldCase(parent)))
                throw refuse("no folder entry for \"" + GbkToUtf8(parent) +
                             "/\" comes before it, and the installer creates folders only from folder entries");
        }
    }
}

}  // namespace zipsetup::pack
