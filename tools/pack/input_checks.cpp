/*
 * Checks what a publisher hands to the packer and reports trouble either by throwing InputError
 * (pictures), by returning a text that is empty when all is well, or by collecting warnings. The
 * path checks share one base: PathParts splits GBK text without cutting a two-byte character, and
 * PathKey turns the parts into a key, so a program or target from the command line matches an
 * archive member whatever its slashes or ASCII case. ResolveRunProgram and
 * LeavesInstallationDirectory build on these, and ProgramPathWarnings combines both with the
 * member list. No call depends on an earlier one, as nothing is kept between calls.
 */
#include "tools/pack/input_checks.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/byte_reader.h"
#include "common/text.h"
#include "package/icon_resources.h"
#include "platform/codepage.h"
#include "tools/pack/notices.h"
#include "tools/pack/pack_error.h"
#include "ui/picture/icon_choice.h"
#include "ui/picture/icon_decoder.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/picture_kind.h"

namespace zipsetup::pack {

const char kAcceptedIconFormats[] = "ICO or CUR (icon or cursor) files, with BMP or PNG images inside";
const char kAcceptedCoverFormats[] = "BMP, PNG, JPEG, GIF, PCX, ICO and CUR";

namespace {

// Gives a phrase that fits after "source: " in the error messages. The switch has no default, so a
// compiler can warn when a new kind is added without a phrase; kNone and values outside the enum
// reach the last return.
const char* KindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::kBitmap: return "a BMP picture";
        case PictureKind::kJpeg: return "a JPEG picture";
        case PictureKind::kPng: return "a PNG picture";
        case PictureKind::kGif: return "a GIF picture";
        case PictureKind::kIcon: return "an icon file";
        case PictureKind::kPcx: return "a PCX picture";
        case PictureKind::kNone: break;
    }
    return "no picture the installer knows";
}

// Tells whether a byte opens a two-byte GBK character. The second byte is not examined, so callers
// must test for themselves that one follows.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The parts of a GBK path between "\" and "/" (0x5C may be the second byte
// of a character, so two-byte characters are stepped over).
std::vector<Text> PathParts(const Text& path) {
    // Starting with one empty part keeps back() valid and means the result is never empty, which
    // HasExtension relies on. Empty parts are kept here: "a//b" gives "a", "", "b", and "dir/"
    // gives "dir", "".
    std::vector<Text> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // A lead byte at the very end has no partner, so it falls through and is copied as a
        // single byte instead of reading past the text.
        if (IsLeadByte(c) && i + 1 < path.size()) {
            // Both bytes are copied before the separator test can see the second one: 0x95 0x5C
            // stays one character, where a plain search for "\" would split it in two.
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
    // For example "\Bin\App.EXE" and "bin//app.exe" both become "bin/app.exe". Keys are for
    // comparing; texts shown to the user come from WithBackslashes, which keeps the case.
    Text key;
    for (const Text& part : PathParts(path)) {
        if (part.empty()) continue;
        if (!key.empty()) key += '/';
        for (std::size_t i = 0; i < part.size(); ++i) {
            const auto c = static_cast<unsigned char>(part[i]);
            if (IsLeadByte(c) && i + 1 < part.size()) {
                // The second byte of a character can lie in the range of "A" to "Z", and folding
                // it would turn the character into another one. The i++ here steps over that byte
                // after substr has used the old index.
                key += part.substr(i++, 2);
            } else {
                key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
        }
    }
    return key;
}

// Looks at the last part alone, so the dot in "v1.2\app" does not count as an extension. A path
// that ends in a separator has an empty last part and so no extension.
bool HasExtension(const Text& path) { return PathParts(path).back().find('.') != Text::npos; }

Text WithBackslashes(const Text& memberName) {
    Text path;
    for (const Text& part : PathParts(memberName)) {
        if (part.empty()) continue;
        // The separator goes in front of each part but the first, so leading, doubled and trailing
        // separators of the member name leave no trace: "/bin//app.exe" becomes "bin\app.exe".
        path += (path.empty() ? "" : "\\") + part;
    }
    return path;
}

bool EndsWithExe(const Text& name) {
    const Text key = PathKey(name);
    // PathKey has folded the case, so "Setup.EXE" matches too. The length must exceed 4, which
    // rules out a bare ".exe" and keeps the subtraction from wrapping round.
    return key.size() > 4 && key.compare(key.size() - 4, 4, ".exe") == 0;
}

}  // namespace

void CheckIcon(const Bytes& icon, const std::string& source) {
    // An empty buffer passes without error, since the icon is optional.
    if (icon.empty()) return;
    const PictureKind kind = RecognisePictureKind(ByteSpan(icon));
    if (kind != PictureKind::kIcon)
        throw InputError(source + ": " + KindName(kind) + ", not an icon; the installer's window icon must be " +
                         kAcceptedIconFormats);
    const IconChoice choice = ChooseIconImages(ByteSpan(icon));
    RgbaImage image;
    // The validity test must stand first, as the images of the choice are looked at only after it.
    // Both sizes are decoded into the same buffer because the pixels are not used; what counts is
    // that each decodes.
    if (!choice.valid || !DecodeIconImage(choice.large.bytes, &image) || !DecodeIconImage(choice.small.bytes, &image))
        throw InputError(source + ": an icon file the installer cannot decode (a damaged file, or an image in a "
                                  "format it does not know); it takes " +
                         std::string(kAcceptedIconFormats));
    // An icon file (not a cursor) also becomes the installer executable's
    // own icon, one resource per image.
    constexpr std::uint16_t kIconFileType = 1;
    std::vector<Resource> resources;
    std::string why;
    // For a cursor file the first condition fails, so the conversion is not tried and the file
    // passes on its decoding alone. The resources built here are dropped; the call serves to learn
    // whether it succeeds, and if not, why.
    if (ReadU16(ByteSpan(icon), 2) == kIconFileType &&
        !IconFileResources(ByteSpan(icon), u"DEFAULT_ICON", 0, &resources, &why))
        throw InputError(source + ": an icon file the installer's executable cannot take as its icon: " + why);
}

// Two failures are told apart: bytes of no known kind, and a known kind whose decoding fails,
// where the message can name the kind. A picture that is too wide still passes, with a warning.
void CheckCover(const Bytes& cover, const std::string& source) {
    if (cover.empty()) return;
    const PictureKind kind = RecognisePictureKind(ByteSpan(cover));
    RgbaImage image;
    if (kind == PictureKind::kNone)
        throw InputError(source + ": not a picture the installer can show; it shows " +
                         std::string(kAcceptedCoverFormats) + " files");
    if (!DecodePicture(ByteSpan(cover), &image))
        throw InputError(source + ": " + KindName(kind) + " the installer cannot decode (damaged, or a variant it "
                                                          "does not read); it shows " +
                         std::string(kAcceptedCoverFormats) + " files");
    // Width alone is compared, and exactly 94 px passes without a warning while 95 px gets one.
    if (image.width > kCoverAreaWidth)
        Warning(source + ": the picture is " + std::to_string(image.width) + " px wide; the window shows the cover in "
                "an area of " + std::to_string(kCoverAreaWidth) + " x " + std::to_string(kCoverAreaHeight) +
                " px from its top-left corner, so only its left " + std::to_string(kCoverAreaWidth) +
                " px are seen (make it " + std::to_string(kCoverAreaWidth) + " x " +
                std::to_string(kCoverAreaHeight) + " px)");
}

// Returns the first problem found, worded to follow a subject. The empty name is dealt with first
// because the later back() needs at least one character.
std::string FolderNameProblem(const std::string& name) {
    if (name.empty()) return "it is empty";
    // The bytes are read as unsigned so that those of multi-byte UTF-8 characters, 0x80 and up,
    // are not taken for negative values and reported as control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "it holds a control character";
        if (std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return std::string("it holds \"") + static_cast<char>(c) +
                   "\", which Windows does not allow in a folder name (none of \\ / : * ? \" < > | may appear)";
    }
    if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a blank, which Windows drops";
    // The device name is compared without extension, trailing blanks or case: "nul .txt" gives
    // "nul ", then "nul", then "NUL", which is reserved. The whole stem must match, so "CONSOLE"
    // passes.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const std::set<std::string> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                   "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (kDevices.count(stem)) return "\"" + stem + "\" is a reserved device name on Windows";
    return std::string();
}

Text ResolveRunProgram(const Text& runAfterInstall, const std::vector<ZipMember>& members) {
    // Directory entries are left out, so a folder with the program's name does not count as the
    // program. Keys go into a set because several candidates may be looked up.
    std::set<Text> files;
    for (const ZipMember& member : members)
        if (!member.isDirectory) files.insert(PathKey(member.name));
    // The ends of the prefixes to try, shortest first. "bin\my app.exe /s" gives "bin\my", "bin\my
    // app.exe" and the whole line.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < runAfterInstall.size(); ++i)
        if (runAfterInstall[i] == ' ') ends.push_back(i);  // 0x20 is never part of a two-byte character
    ends.push_back(runAfterInstall.size());
    for (std::size_t end : ends) {
        // The order decides ties: for "bin\my app.exe", an installed "bin\my.exe" wins over
        // "bin\my app.exe", because ".exe" is added to the shorter prefix and it is tried first.
        // The result keeps the spelling of the command line, not that of the member.
        Text program = runAfterInstall.substr(0, end);
        if (!HasExtension(program)) program += ".exe";
        if (files.count(PathKey(program))) return WithBackslashes(program);
    }
    return Text();
}

bool LeavesInstallationDirectory(const Text& path) {
    // Counts the folders below the starting point and tests at every step, not at the end: "..\a"
    // ends at depth 0 but has been at -1. "a\..\b" goes 1, 0, 1 and stays inside.
    int depth = 0;
    for (const Text& part : PathParts(path)) {
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

std::string MembersOutsideAnyFolderWarning(const std::vector<ZipMember>& members, const std::string& origin,
                                           const std::string& filesFolder, const std::string& softwareName) {
    constexpr std::size_t kShown = 5;
    std::vector<std::string> loose;
    for (const ZipMember& member : members) {
        // Counts the parts that are not empty, so a leading slash does not make a file look as if
        // it lay in a folder. A file with exactly one part is loose; "bin/app.exe" has two and is
        // not.
        std::size_t parts = 0;
        for (const Text& part : PathParts(member.name)) parts += part.empty() ? 0 : 1;
        if (!member.isDirectory && parts == 1) loose.push_back(GbkToUtf8(WithBackslashes(member.name)));
    }
    if (loose.empty()) return std::string();
    std::string named;
    // With seven loose files the first five are named and ", and 2 more" follows; with five or
    // fewer the tail is left out.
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
    // All programs are collected before the list is cut, because the text needs the full count to
    // say how many are left out. The result has no closing stop, as the callers put it at the end
    // of a warning.
    std::vector<std::string> programs;
    for (const ZipMember& member : members)
        if (!member.isDirectory && EndsWithExe(member.name)) programs.push_back(GbkToUtf8(WithBackslashes(member.name)));
    if (programs.empty()) return "the archive holds no .exe file";
    std::string there;
    const std::size_t shown = std::min<std::size_t>(programs.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) there += (i ? ", " : "") + programs[i];
    if (programs.size() > shown) there += ", and " + std::to_string(programs.size() - shown) + " more";
    return "the programs installed are: " + there;
}

bool IsMemberFile(const Text& path, const std::vector<ZipMember>& members) {
    // Compares by key, so slashes and ASCII case do not matter. Unlike ResolveRunProgram it tries
    // the path exactly as given: no ".exe" is added and no prefix is cut off.
    for (const ZipMember& member : members)
        if (!member.isDirectory && PathKey(member.name) == PathKey(path)) return true;
    return false;
}

}  // namespace

std::vector<std::string> ProgramPathWarnings(const Text& runAfterInstall, const Text& shortcutSpec,
                                             const std::vector<ZipMember>& members) {
    std::vector<std::string> warnings;
    const std::string run = GbkToUtf8(runAfterInstall);
    // Without a blank, find returns npos and substr takes the whole line.
    const Text runProgram = runAfterInstall.substr(0, runAfterInstall.find(' '));
    if (LeavesInstallationDirectory(runProgram))
        warnings.push_back("--run \"" + run + "\": \"..\" leads out of the installation directory; the program is "
                           "found relative to it");
    // An empty line asks for no program and draws no warning. This test is independent of the one
    // above, so a single --run can produce both warnings.
    if (!runAfterInstall.empty() && ResolveRunProgram(runAfterInstall, members).empty())
        warnings.push_back("--run \"" + run + "\": no installed file is the program \"" +
                           GbkToUtf8(runProgram) + "\" (paths are relative to the installation directory, "
                           "\"\\\" between folders); " + InstalledPrograms(members));
    // The emptiness test guards the access to element 0, so a specification that splits into no
    // pieces gives an empty target.
    const Text target = SplitText(shortcutSpec, "|").empty() ? Text() : SplitText(shortcutSpec, "|")[0];
    const std::string shortcut = "--shortcut \"" + GbkToUtf8(shortcutSpec) + "\": ";
    // The three shortcut cases exclude each other, so at most one warning comes out, and a target
    // that climbs out is not reported again as missing from the package.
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

// Names that draw a warning are still kept in the result as given, not corrected: " a.exe , ,b"
// returns "a.exe,b" with one warning, for "b".
std::string NormaliseProcessList(const std::string& list, std::vector<std::string>* warnings) {
    std::string normalised;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(',', start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t first = name.find_first_not_of(" \t");
        // A name of blanks alone has no first character to keep and becomes empty; testing for
        // that first keeps npos out of the length calculation.
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        if (!name.empty()) {
            const std::string shown = "--end-processes \"" + name + "\": ";
            // The last four characters are lowered on a copy, so "Game.EXE" passes and the name
            // keeps its case. Shorter names are taken whole, as size() - 4 would wrap round. The
            // cast to unsigned char is needed because tolower is undefined for negative values.
            std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
            for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The folder test comes first, so a name such as "bin\game" gets one warning and not
            // two.
            if (name.find_first_of("\\/") != std::string::npos)
                warnings->push_back(shown + "the installer compares the running programs' file names, without "
                                            "their folders: give \"" + name.substr(name.find_last_of("\\/") + 1) +
                                            "\"");
            else if (tail != ".exe")
                warnings->push_back(shown + "the installer compares the running programs' file names, "
                                            "extension included: give \"" + name + ".exe\"");
            normalised += (normalised.empty() ? "" : ",") + name;
        }
        // Leaving the loop here, after the name is handled, lets the last name, which has no comma
        // behind it, be processed like the others.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return normalised;
}

}  // namespace zipsetup::pack
