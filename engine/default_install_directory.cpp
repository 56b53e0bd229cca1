#include "engine/default_install_directory.h"

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/registry.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The path up to its last backslash, without it; empty when there is none.
Text ParentFolder(const Text& path) {
    const std::int64_t last = ReverseFindText(path, "\\");
    return last < 1 ? Text() : Left(path, last - 1);
}

}  // namespace

Text DefaultInstallDirectory(const Text& softwareName, bool userScope, bool nativeProgramFiles) {
    Text dir;
    if (userScope) {
        // The user's own Programs folder (made by the installation when
        // it is not there yet).
        dir = platform::UserProgramsFolder();
    } else if (nativeProgramFiles) {
        dir = platform::NativeProgramFilesFolder();
        if (dir.empty() || !platform::FileExists(dir)) dir = platform::FileExists(texts::kProgramFiles) ? texts::kProgramFiles : "";
    } else {
        if (platform::FileExists(texts::kProgramFiles)) dir = texts::kProgramFiles;
        // Tested second, so it wins when both exist.
        if (platform::FileExists(texts::kProgramFilesX86)) dir = texts::kProgramFilesX86;
    }
    if (dir.empty()) dir = texts::kDriveCRoot;

    // A user's own installation is listed under the user's root only.
    const std::int32_t root = userScope ? kRootCurrentUser : kRootLocalMachine;
    const Text keyPath = Text(texts::kUninstallKeyPrefix) + softwareName + "\\";
    if (RegistryEntryExists(root, keyPath) != 1) return dir;

    Text value =
        ReadRegistryText(root, Text(texts::kUninstallKeyPrefix) + softwareName + texts::kUninstallStringSuffix);
    Text candidate;
    if (!value.empty() && value[0] == '"') {
        // A quoted value (the safe form, which this installer writes too)
        // names the uninstaller in the software's folder: the proposal is
        // that folder's parent, however often the name occurs in the path
        // above it. No path begins with a quote.
        const std::size_t close = value.find('"', 1);  // 0x22 is never the second byte of a character
        const Text uninstaller = value.substr(1, close == Text::npos ? Text::npos : close - 1);
        candidate = ParentFolder(ParentFolder(uninstaller));
    } else {
        // The part of the value before the first backslash followed by the name.
        const Text marker = texts::kCandidateStartMarker;
        candidate = FindBetweenText(marker + value, marker, "\\" + softwareName);
    }
    if (LastByte(candidate) != '\\') candidate += '\\';
    if (platform::FileExists(candidate + softwareName)) dir = candidate;
    return dir;
}

}  // namespace zipsetup
