#include "engine/command_line.h"

#include <cstdio>
#include <vector>

#include "common/gbk_characters.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// An extension is a dot in the last component (0x2E is never a second
// byte).
bool HasExtension(const Text& path) { return SplitGbk(path, "\\").back().find('.') != Text::npos; }

// A file, not a directory: it exists and opens for reading.
bool IsExistingFile(const Text& path) {
    if (!platform::FileExists(path)) return false;
    std::FILE* file = platform::OpenFileForReading(path);
    if (!file) return false;
    std::fclose(file);
    return true;
}

Text Quoted(const Text& path) { return "\"" + path + "\""; }

}  // namespace

ResolvedCommand ResolveCommandLine(const Text& installDir, const Text& runAfterInstall) {
    // Candidate ends: every space (0x20 is never part of a two-byte
    // character), then the end of the line.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < runAfterInstall.size(); ++i) {
        if (runAfterInstall[i] == ' ') ends.push_back(i);
    }
    ends.push_back(runAfterInstall.size());

    ResolvedCommand resolved;
    for (std::size_t end : ends) {
        Text program = installDir + runAfterInstall.substr(0, end);
        if (!HasExtension(program)) program += ".exe";
        if (IsExistingFile(program)) {
            resolved.applicationName = program;
            resolved.commandLine = Quoted(program) + runAfterInstall.substr(end);
            return resolved;
        }
    }
    const std::size_t firstSpace = ends.front();
    resolved.commandLine =
        Quoted(installDir + runAfterInstall.substr(0, firstSpace)) + runAfterInstall.substr(firstSpace);
    return resolved;
}

Text ProgramFolder(const Text& applicationName) {
    std::vector<Text> parts = SplitGbk(applicationName, "\\/");
    if (parts.size() < 2) return Text();
    parts.pop_back();
    Text folder;
    for (std::size_t i = 0; i < parts.size(); ++i) folder += (i ? "\\" : "") + parts[i];
    return folder;
}

int RunCommandLine(const Text& installDir, const Text& runAfterInstall) {
    const ResolvedCommand resolved = ResolveCommandLine(installDir, runAfterInstall);
    // A program that looks for its files beside itself finds them, whichever
    // folder the installer was started from.
    return platform::StartProcess(resolved.applicationName, resolved.commandLine,
                                  ProgramFolder(resolved.applicationName));
}

}  // namespace zipsetup
