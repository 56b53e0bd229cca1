// Windows paths on drive C: mapped into the root folder.
#include <dirent.h>
#include <sys/stat.h>

#include "common/text.h"

#include "platform/codepage.h"
#include "platform/host/host_events.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"

namespace zipsetup::host {

namespace {

// State behind every path function here. The current directory is kept as components already
// resolved against C:, so relative paths start from a copy of it, and an empty list is the root.
struct PathState {
    std::string root = "/nonexistent-zipsetup-root";
    ResolvedPath current;  // "C:\"
    bool caseBlind = false;
};

// A function-local static is built on first use, so it is ready even for a caller that runs during
// static initialisation.
PathState& Paths() {
    static PathState state;
    return state;
}

// Works on its own copy: the name is cut at the first dot, loses trailing blanks and is
// upper-cased, so "nul .txt" becomes "NUL" and counts as a device.
bool IsDeviceName(Text component) {
    component = component.substr(0, component.find('.'));
    while (!component.empty() && component.back() == ' ') component.pop_back();
    for (char& c : component) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (component == "CON" || component == "PRN" || component == "AUX" || component == "NUL") {
        return true;
    }
    // Only the digits 1 to 9 count, so "COM0" and "COM10" remain ordinary names.
    return component.size() == 4 &&
           (component.compare(0, 3, "COM") == 0 || component.compare(0, 3, "LPT") == 0) &&
           component[3] >= '1' && component[3] <= '9';
}

bool IsValidName(const Text& component) {
    for (char c : component) {
        // Where char is signed, GBK bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || Text("<>:\"|?*").find(c) != Text::npos) return false;
    }
    return !IsDeviceName(component);
}

}  // namespace

// Works on the text alone and never looks at the disk, so the result need not exist. With C:\a\b
// current, "..\c" gives the components a and c.
std::optional<ResolvedPath> ResolveWindowsPath(const Text& windowsPath) {
    if (windowsPath.empty()) return std::nullopt;
    Text rest = windowsPath;
    ResolvedPath path;
    const bool hasDrive = rest.size() >= 2 && rest[1] == ':' &&
                          ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (hasDrive) {
        if (rest[0] != 'C' && rest[0] != 'c') return std::nullopt;  // only drive C: exists
        rest = rest.substr(2);
        const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
        if (!absolute) path = Paths().current;  // "C:name": C:'s current directory
    } else if (rest[0] == '\\' || rest[0] == '/') {
        // A single leading separator leaves the component list empty, so the path starts at the
        // root whatever the current directory is.
        if (rest.size() >= 2 && (rest[1] == '\\' || rest[1] == '/')) return std::nullopt;  // UNC
    } else {
        path = Paths().current;
    }
    // Only a backslash or slash standing on its own separates.
    std::vector<Text> parts = SplitGbk(rest, "\\/");
    // Windows drops trailing dots and spaces from the last component.
    Text& last = parts.back();
    // "." and ".." are spared because stripping would empty them, and ".." would no longer climb.
    if (last != "." && last != "..") {
        while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    }
    for (const Text& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to remove, so "C:\a\..\..\b" resolves to C:\b.
            if (!path.components.empty()) path.components.pop_back();
            continue;
        }
        // Each name is checked as it is met, so a bad one fails the whole path even if a later
        // ".." would have removed it.
        if (!IsValidName(part)) return std::nullopt;
        path.components.push_back(part);
    }
    return path;
}

namespace {

// The entry of `folder` whose name is `component` but for the case of its
// letters; empty when there is none.
std::string CaseBlindEntry(const std::string& folder, const Text& component) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::string();
    const Text key = WindowsPathKey(component);
    std::string found;
    while (const dirent* entry = ::readdir(directory)) {
        Text name;
        // Entries that GBK cannot hold are passed over. The first match in listing order wins.
        if (Utf8ToGbk(entry->d_name, &name) && name.size() == component.size() && WindowsPathKey(name) == key) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

}  // namespace

// Builds the path from the root down; the name found at one level is the folder searched for the
// next. With "FOO" on disk and case-blind names on, C:\foo\new gives FOO/new under the root.
std::string HostPathOf(const ResolvedPath& path) {
    std::string host = Paths().root;
    for (const Text& component : path.components) {
        std::string next = host + "/" + GbkToUtf8(component);
        struct stat info;
        // As on Windows, "Foo" finds the folder "FOO": the name kept is the
        // one it was made with.
        if (Paths().caseBlind && ::lstat(next.c_str(), &info) != 0) {
            const std::string entry = CaseBlindEntry(host, component);
            // A name with no match stays as spelt, so a new file or folder gets the caller's
            // spelling.
            if (!entry.empty()) next = host + "/" + entry;
        }
        host = std::move(next);
    }
    return host;
}

void SetCaseBlindNames(bool caseBlind) { Paths().caseBlind = caseBlind; }

Text WindowsPathOf(const ResolvedPath& path) {
    Text windows = "C:";
    for (const Text& component : path.components) windows += "\\" + component;
    // The root needs its backslash: a bare "C:" would be read back as the drive's current
    // directory.
    if (path.components.empty()) windows += "\\";
    return windows;
}

// Stores the path unchecked; SetCurrentDirectory first makes sure that the folder exists.
void SetCurrentDirectoryComponents(const ResolvedPath& path) { Paths().current = path; }

void ResetPaths() {
    Paths().current = ResolvedPath();
    Paths().caseBlind = false;
}

// Trailing slashes go because HostPathOf adds its own before each name; "/" alone is kept.
void SetRootFolder(const std::string& hostFolder) {
    std::string root = hostFolder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    Paths().root = root;
}

const std::string& RootFolder() { return Paths().root; }

std::optional<std::string> HostPathOf(const Text& windowsPath) {
    const std::optional<ResolvedPath> path = ResolveWindowsPath(windowsPath);
    if (!path) return std::nullopt;
    return HostPathOf(*path);
}

Text CurrentDirectoryPath() { return WindowsPathOf(Paths().current); }

void CreateUserFolders() {
    // Parents come before their children, since mkdir makes one level at a time. Its result is
    // ignored, so folders already there do no harm.
    for (const char* folder : {"C:\\Users", kUserProfile, kDesktopFolder, kDownloadsFolder, "C:\\Users\\User\\AppData",
                               "C:\\Users\\User\\AppData\\Local", kTemporaryFolder, "C:\\Users\\Public",
                               kPublicDesktopFolder}) {
        if (const auto host = HostPathOf(Text(folder))) ::mkdir(host->c_str(), 0755);
    }
    // The Start menu folders, each with the folders above it.
    for (const char* menu : {kProgramsMenuFolder, kCommonProgramsMenuFolder}) {
        const Text path = menu;
        // Starting at index 3 skips "C:\", so the first prefix is "C:\ProgramData" for the common
        // menu. The last search gives npos, which makes the whole path and then ends the loop.
        for (std::size_t end = path.find('\\', 3); ; end = path.find('\\', end + 1)) {
            if (const auto host = HostPathOf(path.substr(0, end))) ::mkdir(host->c_str(), 0755);
            if (end == Text::npos) break;
        }
    }
}

std::string Utf8(const Text& gbk) { return GbkToUtf8(gbk); }

void Emit(const char* event, std::vector<std::pair<std::string, std::string>> texts,
          std::vector<std::pair<std::string, std::int64_t>> numbers) {
    EmitEvent(HostEvent{event, std::move(texts), std::move(numbers)});
}

}  // namespace zipsetup::host

namespace zipsetup::platform {

bool SetCurrentDirectory(const Text& directory) {
    const std::optional<host::ResolvedPath> path = host::ResolveWindowsPath(directory);
    if (!path) return false;
    struct stat info;
    // A missing path or a plain file is refused before anything is stored, so the old current
    // directory stays in force.
    if (::stat(host::HostPathOf(*path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    host::SetCurrentDirectoryComponents(*path);
    return true;
}

// With C:\a current, "b\..\c.txt." gives "C:\a\c.txt"; a path that maps to nothing gives an empty
// text.
Text FullPathName(const Text& path) {
    const std::optional<host::ResolvedPath> resolved = host::ResolveWindowsPath(path);
    return resolved ? host::WindowsPathOf(*resolved) : Text();
}

}  // namespace zipsetup::platform
