// The simulated shell: desktop folder, shell links, process starts and web
// pages, each shown as an event.
#include <sys/stat.h>

#include <fstream>

#include "platform/host/host_internal.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"

namespace zipsetup::host {

namespace {

struct ShellState {
    bool desktopUnavailable = false;
    Text desktopFolder;  // empty: the user's own, as the profile has it
    std::intptr_t shellExecuteResult = 42;
    std::vector<StartedProcess> started;
    std::vector<Text> winExecs;
    bool elevated = false;
    bool shellWindow = true;
    bool localSystem = false;
    bool runLockHeldElsewhere = false;
    std::vector<Text> runLocks;
    std::vector<Text> squatted;
};

ShellState& Shell() {
    static ShellState state;
    return state;
}

bool IsRegularFile(const Text& windowsPath) {
    const auto mapped = HostPathOf(windowsPath);
    struct stat info;
    // A path that HostPathOf cannot map counts as no file, and so does a directory.
    return mapped && ::stat(mapped->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasExtension(const Text& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("\\/");
    // A dot counts only after the last slash: "C:\a.b\setup" has no extension, "C:\a.b\setup.exe"
    // has one.
    return dot != Text::npos && (slash == Text::npos || dot > slash);
}

// CreateProcessA without an application name: a quoted first token, or else
// each prefix ending at a space, ".exe" added when it has no extension.
Text FindProgram(const Text& commandLine) {
    auto candidate = [](Text path) { return HasExtension(path) ? path : path + ".exe"; };
    if (!commandLine.empty() && commandLine[0] == '"') {
        const std::size_t close = commandLine.find('"', 1);
        // For "a.exe" in quotes the closing quote is at index 6, so 5 characters are taken from
        // index 1. Without a closing quote the rest of the line is the path.
        const Text path = candidate(commandLine.substr(1, close == Text::npos ? Text::npos : close - 1));
        return IsRegularFile(path) ? path : Text();
    }
    // The end runs up to the full length, so the whole line is the last candidate. For C:\My
    // App\a.exe /s the tries are C:\My.exe and then C:\My App\a.exe; the shortest prefix that
    // names a file wins.
    for (std::size_t end = 0; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && commandLine[end] != ' ') continue;
        const Text path = candidate(commandLine.substr(0, end));
        if (IsRegularFile(path)) return path;
    }
    return Text();
}

}  // namespace

void ResetShell() { Shell() = ShellState(); }
void SetDesktopUnavailable(bool unavailable) { Shell().desktopUnavailable = unavailable; }
void SetDesktopFolder(const Text& folder) { Shell().desktopFolder = folder; }
void SetShellExecuteResult(std::intptr_t result) { Shell().shellExecuteResult = result; }
const std::vector<StartedProcess>& StartedProcesses() { return Shell().started; }
const std::vector<Text>& WinExecCommands() { return Shell().winExecs; }
void SetElevated(bool elevated) { Shell().elevated = elevated; }
bool ProcessIsElevated() { return Shell().elevated; }
void SetShellWindowAvailable(bool available) { Shell().shellWindow = available; }
void SetLocalSystem(bool localSystem) {
    Shell().localSystem = localSystem;
    // SYSTEM holds every right an elevated administrator has.
    if (localSystem) Shell().elevated = true;
}
void HoldRunLockElsewhere(bool held) { Shell().runLockHeldElsewhere = held; }
void SquatRunLock(const Text& name) { Shell().squatted.push_back(name); }
const std::vector<Text>& RunLocksTaken() { return Shell().runLocks; }

}  // namespace zipsetup::host

namespace zipsetup::platform {

using host::Shell;

bool DesktopDirectory(Text* path) {
    if (Shell().desktopUnavailable) return false;
    *path = Shell().localSystem ? host::kSystemDesktopFolder : host::kDesktopFolder;
    if (!Shell().desktopFolder.empty()) *path = Shell().desktopFolder;
    return true;
}

bool PublicDesktopDirectory(Text* path) {
    if (Shell().desktopUnavailable) return false;
    *path = host::kPublicDesktopFolder;
    return true;
}

bool ProgramsMenuDirectory(bool allUsers, Text* path) {
    if (allUsers) {
        *path = host::kCommonProgramsMenuFolder;
    } else {
        *path = Shell().localSystem ? host::kSystemProgramsMenuFolder : host::kProgramsMenuFolder;
    }
    return true;
}

bool RunsAsLocalSystem() { return Shell().localSystem; }

bool AcquireRunLock(const Text& name) {
    const Text global = "Global\\";
    // As on Windows: a run with the Administrators group takes a machine-wide
    // lock in the namespace nobody without rights can reach.
    const Text takenName =
        name.compare(0, global.size(), global) == 0 && Shell().elevated ? "zipsetup-machine\\" + name.substr(global.size()) : name;
    bool taken = !Shell().runLockHeldElsewhere;
    for (const Text& squatted : Shell().squatted)
        if (squatted == takenName) taken = false;
    host::Emit("run-lock", {{"name", host::Utf8(takenName)}}, {{"taken", taken ? 1 : 0}});
    if (taken) Shell().runLocks.push_back(takenName);
    return taken;
}

int CreateShellLink(const Text& fileName, const Text& target, const Text& description, const Text& appUserModelId) {
    const auto mapped = host::HostPathOf(fileName);
    if (!mapped) return 0;
    struct stat info;
    if (::stat(mapped->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    std::ofstream link(*mapped, std::ios::binary | std::ios::trunc);
    if (!link) return 0;
    link << "[shell link]\ntarget=" << host::Utf8(target)
         << "\ndescription=" << host::Utf8(description) << "\nshow=5\n";
    if (!appUserModelId.empty()) link << "appUserModelId=" << host::Utf8(appUserModelId) << "\n";
    link.close();
    if (!link) return 0;
    std::vector<std::pair<std::string, std::string>> texts = {
        {"path", host::Utf8(fileName)}, {"target", host::Utf8(target)}, {"description", host::Utf8(description)}};
    if (!appUserModelId.empty()) texts.emplace_back("appUserModelId", host::Utf8(appUserModelId));
    host::Emit("shortcut", std::move(texts));
    return 1;
}

int StartProcess(const Text& applicationName, const Text& commandLine, const Text& currentDirectory) {
    // A given application name is used as it stands, without adding ".exe", and the command line
    // is then not searched.
    const Text program = applicationName.empty() ? host::FindProgram(commandLine)
                                                 : (host::IsRegularFile(applicationName) ? applicationName : Text());
    int result = program.empty() ? 0 : 1;
    const Text directory = currentDirectory.empty() ? host::CurrentDirectoryPath() : currentDirectory;
    // Elevated, the program gets the desktop user's token when the shell
    // has a window to take it from, and is not started otherwise.
    if (result == 1 && Shell().elevated && !Shell().shellWindow) result = platform::kNotStartedElevated;
    const bool asDesktopUser = result == 1 && Shell().elevated;
    // Starts that failed are listed too; result tells them apart, with 0 for a program not found.
    Shell().started.push_back(host::StartedProcess{applicationName, commandLine, directory, result, asDesktopUser});
    std::vector<std::pair<std::string, std::string>> texts = {{"commandLine", host::Utf8(commandLine)}};
    if (!applicationName.empty()) texts.emplace_back("applicationName", host::Utf8(applicationName));
    texts.emplace_back("currentDirectory", host::Utf8(directory));
    if (result == 1) texts.emplace_back("as", asDesktopUser ? "desktop-user" : "installer");
    host::Emit("run", std::move(texts), {{"started", result}});
    return result;
}

int StartHelperProcess(const Text& applicationName, const Text& commandLine) {
    // Elevation and the shell window play no part for a helper, and it is not added to the
    // StartedProcesses list.
    const int result = host::IsRegularFile(applicationName) ? 1 : 0;
    host::Emit("helper", {{"applicationName", host::Utf8(applicationName)}, {"commandLine", host::Utf8(commandLine)}},
               {{"started", result}});
    return result;
}

namespace {

// One `key=` line of a simulated link, as GBK; empty when there is none.
Text ShellLinkLine(const Text& linkFileName, const std::string& key) {
    const auto mapped = host::HostPathOf(linkFileName);
    if (!mapped) return Text();
    std::ifstream link(*mapped, std::ios::binary);
    std::string line;
    if (!std::getline(link, line) || line != "[shell link]") return Text();
    const std::string prefix = key + "=";
    while (std::getline(link, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        Text value;
        return zipsetup::Utf8ToGbk(line.substr(prefix.size()), &value) ? value : Text();
    }
    return Text();
}

}  // namespace

Text ShellLinkTarget(const Text& linkFileName) { return ShellLinkLine(linkFileName, "target"); }

Text ShellLinkAppUserModelId(const Text& linkFileName) { return ShellLinkLine(linkFileName, "appUserModelId"); }

bool DeleteFileAtRestart(const Text& path) {
    // Only an administrator may ask for it.
    if (!Shell().elevated) return false;
    host::Emit("delete-at-restart", {{"path", host::Utf8(path)}});
    return true;
}

std::intptr_t ShellExecuteOpen(const Text& url) {
    const std::intptr_t result = Shell().shellExecuteResult;
    host::RecordCall("ShellExecuteOpen(\"" + url + "\") = " + std::to_string(result));
    // ShellExecute reports success by a value above 32, so the preset 42 opens the page, while 32
    // or less is recorded without an event.
    if (result > 32) host::Emit("open-url", {{"url", host::Utf8(url)}});
    return result;
}

void WinExec(const Text& commandLine) {
    Shell().winExecs.push_back(commandLine);
    host::Emit("winexec", {{"commandLine", host::Utf8(commandLine)}});
}

}  // namespace zipsetup::platform
