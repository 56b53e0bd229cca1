#include "engine/uninstall.h"

#include <algorithm>

#include "common/gbk_characters.h"
#include "common/text.h"
#include "engine/link_check.h"
#include "engine/processes.h"
#include "engine/uninstall_entry.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kWaitAfterEndingProcessesMs = 1000;

// The link a recorded path lies behind (or is, for a folder), noted once;
// false when there is none.
bool BehindLink(const UninstallRecord& record, const InstalledPath& entry, UninstallResult* result) {
    const Text path = record.installDir + entry.path;
    Text folders = path;
    if (!entry.isFolder) {
        const std::int64_t parentEnd = ReverseFindText(path, "\\");
        folders = parentEnd > 0 ? Left(path, parentEnd - 1) : Text();
    }
    const Text link = FirstLinkBelow(record.installDir, folders);
    if (link.empty()) return false;
    for (const Text& kept : result->keptLinks)
        if (SameWindowsPath(kept, link)) return true;
    result->keptLinks.push_back(link);
    return true;
}

// A shortcut goes only while it still points at what the installation put
// there: one the user has pointed elsewhere is theirs now.
bool RemoveOwnShortcut(const Text& file, const Text& target) {
    return !file.empty() && platform::FileExists(file) &&
           SameWindowsPath(platform::ShellLinkTarget(file), target) && platform::DeleteFile(file);
}

}  // namespace

UninstallResult RemoveInstallation(const UninstallRecord& record, std::uint32_t ownProcessId) {
    UninstallResult result;
    // The installation directory itself a link: nothing of it is touched.
    const Text directoryLink = FirstLinkOn(record.installDir);
    if (!directoryLink.empty()) {
        result.keptLinks.push_back(directoryLink);
        return result;
    }
    if (!record.processesToEnd.empty()) {
        EndListedProcesses(record.processesToEnd, ownProcessId);
        platform::Sleep(kWaitAfterEndingProcessesMs);
    }
    const Text uninstaller = UninstallerPath(record.installDir, record.softwareName);
    // Folders with their depth, to remove the deepest first.
    std::vector<std::pair<std::size_t, const InstalledPath*>> folders;
    for (const InstalledPath& entry : record.paths) {
        if (entry.isFolder) {
            folders.emplace_back(SplitGbk(entry.path, "\\").size(), &entry);
            continue;
        }
        const Text path = record.installDir + entry.path;
        if (SameWindowsPath(path, uninstaller) || BehindLink(record, entry, &result) || !platform::FileExists(path))
            continue;
        if (!platform::DeleteFile(path)) {
            // A read-only file goes too; one in use stays.
            platform::SetFileAttributes(path, 0x80);
            if (!platform::DeleteFile(path)) result.notRemoved.push_back(path);
        }
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const Text ownFolder = SoftwareFolder(record.installDir, record.softwareName);
    for (const auto& [depth, entry] : folders) {
        const Text path = record.installDir + entry->path;
        if (SameWindowsPath(path, ownFolder) || BehindLink(record, *entry, &result) || !platform::FileExists(path))
            continue;
        if (!platform::RemoveDirectory(path)) result.keptFolders.push_back(path);
    }
    result.shortcutRemoved = RemoveOwnShortcut(record.shortcutFile, record.shortcutTarget);
    result.startMenuRemoved = RemoveOwnShortcut(record.startMenuFile, record.startMenuTarget);
    if (!result.notRemoved.empty() || !result.keptLinks.empty()) return result;
    // The entry goes only while it is this installation's: a later
    // installation of the same name elsewhere has taken it over, and its
    // copy of the software stays listed.
    if (record.registryRoot != 0 &&
        UninstallEntryOwner(record.registryRoot, record.softwareName, uninstaller) == EntryOwner::This)
        result.entryKept = !DeleteUninstallEntry(record.registryRoot, record.softwareName);
    return result;
}

bool RemoveUninstallerFile(const UninstallRecord& record) {
    const Text uninstaller = UninstallerPath(record.installDir, record.softwareName);
    const bool removed = platform::DeleteFile(uninstaller) || !platform::FileExists(uninstaller);
    // The record outlives an uninstaller that could not be deleted, so the two stay together.
    if (removed) platform::DeleteFile(UninstallRecordPath(record.installDir, record.softwareName));
    platform::RemoveDirectory(SoftwareFolder(record.installDir, record.softwareName));
    return removed;
}

}  // namespace zipsetup
