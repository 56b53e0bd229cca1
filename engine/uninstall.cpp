#include "engine/uninstall.h"

#include <algorithm>

#include "common/gbk_characters.h"
#include "engine/processes.h"
#include "engine/uninstall_entry.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kWaitAfterEndingProcessesMs = 1000;

std::size_t Depth(const Text& path) { return SplitGbk(path, "\\").size(); }

Text Folded(const Text& path) {
    Text folded = path;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (IsGbkLeadByte(byte)) {
            ++i;
        } else if (byte >= 'A' && byte <= 'Z') {
            folded[i] = static_cast<char>(byte + 32);
        }
    }
    return folded;
}

}  // namespace

bool SameWindowsPath(const Text& a, const Text& b) { return Folded(a) == Folded(b); }

UninstallResult RemoveInstallation(const UninstallRecord& record, std::uint32_t ownProcessId) {
    UninstallResult result;
    if (!record.processesToEnd.empty()) {
        EndListedProcesses(record.processesToEnd, ownProcessId);
        platform::Sleep(kWaitAfterEndingProcessesMs);
    }
    const Text uninstaller = UninstallerPath(record.installDir, record.softwareName);
    std::vector<const InstalledPath*> folders;
    for (const InstalledPath& entry : record.paths) {
        if (entry.isFolder) {
            folders.push_back(&entry);
            continue;
        }
        const Text path = record.installDir + entry.path;
        if (SameWindowsPath(path, uninstaller) || !platform::FileExists(path)) continue;
        if (!platform::DeleteFile(path)) {
            // A read-only file goes too; one in use stays.
            platform::SetFileAttributes(path, 0x80);
            if (!platform::DeleteFile(path)) result.notRemoved.push_back(path);
        }
    }
    std::stable_sort(folders.begin(), folders.end(), [](const InstalledPath* a, const InstalledPath* b) {
        return Depth(a->path) > Depth(b->path);
    });
    const Text ownFolder = SoftwareFolder(record.installDir, record.softwareName);
    for (const InstalledPath* entry : folders) {
        const Text path = record.installDir + entry->path;
        if (SameWindowsPath(path, ownFolder) || !platform::FileExists(path)) continue;
        if (!platform::RemoveDirectory(path)) result.keptFolders.push_back(path);
    }
    if (!record.shortcutFile.empty() && platform::FileExists(record.shortcutFile) &&
        SameWindowsPath(platform::ShellLinkTarget(record.shortcutFile), record.shortcutTarget)) {
        result.shortcutRemoved = platform::DeleteFile(record.shortcutFile);
    }
    if (result.notRemoved.empty() && record.registryRoot != 0)
        result.entryRemoved = DeleteUninstallEntry(record.registryRoot, record.softwareName);
    return result;
}

bool RemoveUninstallerFile(const UninstallRecord& record) {
    const Text uninstaller = UninstallerPath(record.installDir, record.softwareName);
    const bool removed = platform::DeleteFile(uninstaller) || !platform::FileExists(uninstaller);
    platform::RemoveDirectory(SoftwareFolder(record.installDir, record.softwareName));
    return removed;
}

}  // namespace zipsetup
