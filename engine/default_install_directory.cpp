#include "engine/default_install_directory.h"

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/registry.h"
#include "platform/platform.h"

namespace zipsetup {

Text DefaultInstallDirectory(const Text& softwareName) {
    Text dir;
    if (platform::FileExists(texts::kProgramFiles)) dir = texts::kProgramFiles;
    // Tested second, so it wins when both exist.
    if (platform::FileExists(texts::kProgramFilesX86)) dir = texts::kProgramFilesX86;
    if (dir.empty()) dir = texts::kDriveCRoot;

    const Text keyPath = Text(texts::kUninstallKeyPrefix) + softwareName + "\\";
    if (RegistryEntryExists(kRootLocalMachine, keyPath) != 1) return dir;

    const Text value = ReadRegistryText(
        kRootLocalMachine, Text(texts::kUninstallKeyPrefix) + softwareName + texts::kUninstallStringSuffix);
    // The part of the value before the first backslash followed by the name.
    const Text marker = texts::kCandidateStartMarker;
    Text candidate = FindBetweenText(marker + value, marker, "\\" + softwareName);
    if (LastByte(candidate) != '\\') candidate += '\\';
    if (platform::FileExists(candidate + softwareName)) dir = candidate;
    return dir;
}

}  // namespace zipsetup
