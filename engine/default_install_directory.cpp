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

    Text value = ReadRegistryText(
        kRootLocalMachine, Text(texts::kUninstallKeyPrefix) + softwareName + texts::kUninstallStringSuffix);
    // A quoted value (the safe form, which this installer writes too) is
    // cut from the path inside its quotes; no path begins with a quote.
    if (!value.empty() && value[0] == '"') {
        const std::size_t close = value.find('"', 1);  // 0x22 is never the second byte of a character
        value = value.substr(1, close == Text::npos ? Text::npos : close - 1);
    }
    // The part of the value before the first backslash followed by the name.
    const Text marker = texts::kCandidateStartMarker;
    Text candidate = FindBetweenText(marker + value, marker, "\\" + softwareName);
    if (LastByte(candidate) != '\\') candidate += '\\';
    if (platform::FileExists(candidate + softwareName)) dir = candidate;
    return dir;
}

}  // namespace zipsetup
