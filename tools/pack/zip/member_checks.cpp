/*
 * Compares the paths given in settings with the archive's members and words the warnings about
 * them. All the path work rests on PathParts, which splits GBK text without cutting a two-byte
 * character. PathKey builds on it to make spellings comparable, while WithBackslashes keeps the
 * letter case for display. Paths are handled in GBK throughout and turned into UTF-8 only when
 * they enter a message.
 */
#include "tools/pack/zip/member_checks.h"

#include <set>

#include "common/text.h"
#include "platform/codepage.h"

namespace zipsetup::pack {
namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The parts of a GBK path between "\" and "/" (0x5C may be the second byte
// of a character, so two-byte characters are stepped over).
std::vector<Text> PathParts(const Text& path) {
    // There is at least one part from the start, so back() is valid even for an empty path.
    // Separators in a row or at the end produce empty parts, which callers have to expect: "a//b"
    // gives "a", "" and "b".
    std::vector<Text> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // A lead byte that ends the path has no second byte and is kept as a single one.
        if (IsLeadByte(c) && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    return parts;
}

// A path as a key: parts joined by "/", ASCII letters folded (Windows
// ignores their case), empty parts dropped.
Text PathKey(const Text& path) {
    Text key;
    for (const Text& part : PathParts(path)) {
        // Skipping empty parts makes "App\\Bin//Tool.EXE" and "app/bin/tool.exe" the same key.
        // Parts named "." and ".." are not resolved and stay in it.
        if (part.empty()) continue;
        if (!key.empty()) key += '/';
        for (std::size_t i = 0; i < part.size(); ++i) {
            const auto c = static_cast<unsigned char>(part[i]);
            // The second byte of a character may lie between 0x41 and 0x5A, the range of "A" to
            // "Z"; folding it would turn the character into another one.
            if (IsLeadByte(c) && i + 1 < part.size()) {
                key += part.substr(i++, 2);
            } else {
                key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
        }
    }
    return key;
}

// Only the last part counts, so the dot in "v1.2\\tool" is no extension.
bool HasExtension(const Text& path) { return PathParts(path).back().find('.') != Text::npos; }

Text WithBackslashes(const Text& memberName) {
    Text path;
    for (const Text& part : PathParts(memberName)) {
        if (part.empty()) continue;
        path += (path.empty() ? "" : "\\") + part;
    }
    return path;
}

bool EndsWithExe(const Text& name) {
    const Text key = PathKey(name);
    // The key is already in lower case, so ".EXE" matches too; a key that is nothing but ".exe"
    // does not.
    return key.size() > 4 && key.compare(key.size() - 4, 4, ".exe") == 0;
}

}  // namespace

// Blanks may belong to the path or separate arguments, so prefixes are tried from the shortest.
// For "My App\\run.exe /s" the first candidate is "My.exe"; if that is no file, "My App\\run.exe"
// is next and is returned when the archive holds it.
Text ResolveRunProgram(const Text& runAfterInstall, const std::vector<ZipMember>& members) {
    std::set<Text> files;
    for (const ZipMember& member : members)
        if (!member.isDirectory) files.insert(PathKey(member.name));
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < runAfterInstall.size(); ++i)
        if (runAfterInstall[i] == ' ') ends.push_back(i);  // 0x20 is never part of a two-byte character
    // The end of the line is the last candidate, and the only one when there is no blank.
    ends.push_back(runAfterInstall.size());
    for (std::size_t end : ends) {
        Text program = runAfterInstall.substr(0, end);
        if (!HasExtension(program)) program += ".exe";
        // The lookup uses the folded key, but the result keeps the spelling of the setting.
        if (files.count(PathKey(program))) return WithBackslashes(program);
    }
    return Text();
}

bool LeavesInstallationDirectory(const Text& path) {
    int depth = 0;
    for (const Text& part : PathParts(path)) {
        if (part == "..") {
            // The depth is tested at each step, not just at the end: "..\\a" returns to depth 0
            // but has already left the folder. "a\\..\\b" goes 1, 0, 1 and stays inside.
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

// A member is loose when it is a file and its name has exactly one part that is not empty, so
// "a.txt" and "/a.txt" both count while "app/a.txt" does not. The advice at the end depends on
// whether `filesFolder` is known.
std::string MembersOutsideAnyFolderWarning(const std::vector<ZipMember>& members, const std::string& origin,
                                           const std::string& filesFolder, const std::string& softwareName) {
    constexpr std::size_t kShown = 5;
    std::vector<std::string> loose;
    for (const ZipMember& member : members) {
        std::size_t parts = 0;
        for (const Text& part : PathParts(member.name)) parts += part.empty() ? 0 : 1;
        if (!member.isDirectory && parts == 1) loose.push_back(GbkToUtf8(WithBackslashes(member.name)));
    }
    if (loose.empty()) return std::string();
    std::string named;
    // With seven loose files, five are named and "and 2 more" follows; the total in the message is
    // still 7.
    for (std::size_t i = 0; i < std::min(loose.size(), kShown); ++i) named += (i ? ", " : "") + loose[i];
    if (loose.size() > kShown) named += ", and " + std::to_string(loose.size() - kShown) + " more";
    return origin + ": " + std::to_string(loose.size()) + (loose.size() == 1 ? " file" : " files") +
           " would install straight into the installation directory, outside any folder (" + named +
           "); the software's own folder is the folder \"" + softwareName + "\" inside it. " +
           (!filesFolder.empty() ? "If " + filesFolder + " is the software's own folder, give it as --folder " +
                                       filesFolder + " (key folder): its contents then install into "
                                 : "Give the software's own folder with --folder DIR (key folder) instead: its "
                                   "contents then install into ") +
           "<installation directory>\\" + softwareName + "\\, and --run and --shortcut start with \"" +
           softwareName + "\\\"";
}

namespace {

// The .exe files of the archive, for a warning: the first ten, and how many more.
std::string InstalledPrograms(const std::vector<ZipMember>& members) {
    std::vector<std::string> programs;
    for (const ZipMember& member : members)
        if (!member.isDirectory && EndsWithExe(member.name)) programs.push_back(GbkToUtf8(WithBackslashes(member.name)));
    // The result is a clause that callers append to a sentence of their own, so there is text even
    // when no program is found.
    if (programs.empty()) return "the archive holds no .exe file";
    std::string there;
    const std::size_t shown = std::min<std::size_t>(programs.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) there += (i ? ", " : "") + programs[i];
    if (programs.size() > shown) there += ", and " + std::to_string(programs.size() - shown) + " more";
    return "the programs installed are: " + there;
}

// Takes the path as one whole name: unlike ResolveRunProgram it tries no prefixes and adds no
// ".exe", so a shortcut target must be given with its extension.
bool IsMemberFile(const Text& path, const std::vector<ZipMember>& members) {
    for (const ZipMember& member : members)
        if (!member.isDirectory && PathKey(member.name) == PathKey(path)) return true;
    return false;
}

}  // namespace

std::vector<std::string> ProgramPathWarnings(const Text& runAfterInstall, const Text& shortcutSpec,
                                             const std::vector<ZipMember>& members) {
    std::vector<std::string> warnings;
    const std::string run = GbkToUtf8(runAfterInstall);
    // The text up to the first blank, or all of it when there is none. It serves the ".." test and
    // the message; the search for the program gets the full line.
    const Text runProgram = runAfterInstall.substr(0, runAfterInstall.find(' '));
    if (LeavesInstallationDirectory(runProgram))
        warnings.push_back("--run \"" + run + "\": \"..\" leads out of the installation directory; the program is "
                           "found relative to it");
    // Independent of the test above, so one --run can bring both warnings. An empty setting is
    // skipped because there is no program to look for.
    if (!runAfterInstall.empty() && ResolveRunProgram(runAfterInstall, members).empty())
        warnings.push_back("--run \"" + run + "\": no installed file is the program \"" +
                           GbkToUtf8(runProgram) + "\" (paths are relative to the installation directory, "
                           "\"\\\" between folders); " + InstalledPrograms(members));
    // The split may return no pieces, so that is checked before the first one is taken; the target
    // is then empty.
    const Text target = SplitText(shortcutSpec, "|").empty() ? Text() : SplitText(shortcutSpec, "|")[0];
    const std::string shortcut = "--shortcut \"" + GbkToUtf8(shortcutSpec) + "\": ";
    // The three cases exclude each other, so a shortcut brings at most one warning, and a target
    // that climbs out is not also reported as absent from the package.
    if (LeavesInstallationDirectory(target))
        warnings.push_back(shortcut + "the target \"" + GbkToUtf8(target) +
                           "\" leads out of the installation directory with \"..\"");
    else if (!target.empty() && !IsMemberFile(target, members))
        warnings.push_back(shortcut + "the target \"" + GbkToUtf8(target) +
                           "\" is not a file of the package (relative to the installation directory, \"\\\" "
                           "between folders); name an installed file, or leave the target out and the shortcut "
                           "points at --run's program; " + InstalledPrograms(members));
    else if (target.empty() && runAfterInstall.empty() && !shortcutSpec.empty())
        warnings.push_back(shortcut + "no target and no --run: the installer makes no shortcut; give a target "
                           "or --run");
    return warnings;
}
}  // namespace zipsetup::pack
