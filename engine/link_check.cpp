#include "engine/link_check.h"

#include "common/gbk_characters.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zipsetup {

bool IsLink(const Text& path) {
    const std::uint32_t attributes = platform::FileAttributes(path);
    return attributes != platform::kNoFileAttributes && (attributes & platform::kAttributeReparsePoint) != 0;
}

std::vector<Text> PathLevels(const Text& path) {
    std::vector<Text> levels;
    std::size_t offset = 0;
    std::size_t index = 0;
    // "C:" is no folder, nor are a UNC path's "", "", server and share.
    const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    const std::size_t firstLevel = unc ? 4 : (path.size() >= 2 && path[1] == ':') ? 1 : 0;
    for (const Text& part : SplitGbk(path, "\\")) {
        offset += part.size();
        if (index++ >= firstLevel && !part.empty()) levels.push_back(path.substr(0, offset));
        ++offset;  // the separator
    }
    return levels;
}

Text FirstLinkOn(const Text& path) {
    for (const Text& level : PathLevels(path))
        if (IsLink(level)) return level;
    return Text();
}

Text FirstLinkBelow(const Text& base, const Text& path) {
    const std::vector<Text> baseLevels = PathLevels(base);
    const std::vector<Text> levels = PathLevels(path);
    for (std::size_t i = baseLevels.size(); i < levels.size(); ++i)
        if (IsLink(levels[i])) return levels[i];
    return Text();
}

Text FirstLinkOnInstallation(const InstallPlan& plan, const std::optional<UninstallRecord>& earlier) {
    Text found = FirstLinkOn(plan.installDir);
    if (!found.empty()) return found;
    for (const Text* path : {&plan.archivePath, &plan.backupFolder, &plan.softwareFolder})
        if (!path->empty() && IsLink(*path)) return *path;
    if (!earlier) return Text();
    for (const InstalledPath& recorded : earlier->paths) {
        const Text path = plan.installDir + recorded.path;
        // A file's own name is cleared by moving aside what is there; its
        // folders are what a write would pass through.
        const std::int64_t folderEnd = recorded.isFolder ? -1 : ReverseFindText(path, "\\");
        const Text folders = folderEnd > 0 ? Left(path, folderEnd - 1) : path;
        found = FirstLinkBelow(plan.installDir, folders);
        if (!found.empty()) return found;
    }
    return Text();
}

}  // namespace zipsetup
