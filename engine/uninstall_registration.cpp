#include "engine/uninstall_registration.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/member_names.h"
#include "engine/registry.h"
#include "engine/uninstall_entry.h"
#include "engine/write_archive.h"
#include "engine/write_file_bytes.h"
#include "package/integrity_digest.h"
#include "package/uninstall_settings.h"
#include "package/uninstaller_image.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The record of the earlier installation of the same software into the same
// directory: the one beside its uninstaller, or (from uninstallers that
// carried it) the one in the uninstaller's own image. Null when there is
// none or it is not valid.
std::optional<UninstallRecord> EarlierRecord(const Text& installDir, const Text& softwareName) {
    Bytes bytes = ReadRecordFile(UninstallRecordPath(installDir, softwareName));
    if (bytes.empty()) {
        const Bytes image = ReadRecordFile(UninstallerPath(installDir, softwareName));
        const std::uint64_t offset = PackageSectionOffset(ByteSpan(image));
        if (offset != 0 && offset < image.size()) bytes = image.substr(static_cast<std::size_t>(offset));
    }
    RecordReading reading = ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt());
    if (reading.verdict != RecordVerdict::Accepted || reading.record.softwareName != softwareName ||
        !SameWindowsPath(reading.record.installDir, installDir))
        return std::nullopt;
    return std::move(reading.record);
}

std::set<Text> PathKeys(const std::optional<UninstallRecord>& record) {
    std::set<Text> keys;
    if (record)
        for (const InstalledPath& path : record->paths) keys.insert(WindowsPathKey(path.path));
    return keys;
}

// The package's process list without the names a record cannot carry
// (control bytes, angle brackets): no running program has such a name, and
// with one the record would be refused and the uninstaller never run.
Text CarriedProcessNames(const Text& list) {
    Text carried;
    for (const Text& name : SplitText(list, ",")) {
        if (name.empty() || !IsCarriedText(name)) continue;
        carried += (carried.empty() ? "" : ",") + name;
    }
    return carried;
}

// The record of what the extraction wrote: every member under its own
// path, every folder above one, and the software's folder, without
// repeats, in the archive's order. A member that landed where something
// was already (another program's file in a shared folder) is not the
// installation's to delete, unless the earlier installation of this
// software recorded it: it is left out, and so is a folder there before.
UninstallRecord RecordOfInstallation(const InstallerState& state, const Text& shortcutFile,
                                     const Text& shortcutTarget, const std::set<Text>& earlierPaths) {
    const PackageFields& package = state.package;
    UninstallRecord record;
    record.softwareName = package.softwareName;
    record.installDir = state.installDir;
    record.processesToEnd = CarriedProcessNames(package.processesToEnd);
    record.shortcutFile = shortcutFile;
    record.shortcutTarget = shortcutTarget;
    std::set<Text> seen;
    auto add = [&](const Text& path, bool isFolder) {
        if (seen.insert(WindowsPathKey(path)).second) record.paths.push_back(InstalledPath{path, isFolder});
    };
    add(package.softwareName, true);
    for (const ExtractedMember& member : state.extracted) {
        const std::vector<Text> components = MemberPathComponents(member.name);
        Text path;
        for (std::size_t i = 0; i < components.size(); ++i) path += (i ? "\\" : "") + components[i];
        // Marked as seen, so that it is not added as a folder above a later member either.
        if (member.existedBefore && earlierPaths.count(WindowsPathKey(path)) == 0) {
            seen.insert(WindowsPathKey(path));
            continue;
        }
        path.clear();
        for (std::size_t i = 0; i < components.size(); ++i) {
            path += (i ? "\\" : "") + components[i];
            add(path, member.isFolder || i + 1 < components.size());
        }
    }
    return record;
}

}  // namespace

void RegisterUninstall(const InstallerState& state, const Text& shortcutFile, const Text& shortcutTarget,
                       const InstallEvents& events) {
    const PackageFields& package = state.package;
    const UninstallSettings settings = ReadUninstallSettings(package.uninstall);
    if (!settings.enabled) return;
    if (!IsPlainName(package.softwareName)) {
        ReportLog(events, texts::kLogUninstallNameUnusable);
        return;
    }
    ReportLog(events, texts::kLogWritingUninstaller);
    const Text folder = SoftwareFolder(state.installDir, package.softwareName);
    const Text uninstaller = UninstallerPath(state.installDir, package.softwareName);
    if (!platform::FileExists(folder)) platform::CreateDirectory(folder);

    // The key is made first: where it can be written decides what the
    // uninstaller will remove.
    std::int32_t rootCode = 0;
    const platform::RegistryKey key = CreateUninstallEntryKey(package.softwareName, package.userScope, &rootCode);
    const std::optional<UninstallRecord> earlier = EarlierRecord(state.installDir, package.softwareName);
    UninstallRecord record = RecordOfInstallation(state, shortcutFile, shortcutTarget, PathKeys(earlier));
    record.registryRoot = rootCode;
    // An upgrade keeps track of what earlier versions left: their files and
    // folders that are still there stay in the record.
    if (earlier) {
        std::set<Text> recorded = PathKeys(record);
        for (const InstalledPath& path : earlier->paths)
            if (recorded.insert(WindowsPathKey(path.path)).second && platform::FileExists(state.installDir + path.path))
                record.paths.push_back(path);
    }
    // The uninstaller goes in as the packer made it (a signature on it
    // stays valid); the record beside it.
    const Text recordFile = UninstallRecordPath(state.installDir, package.softwareName);
    const Bytes recordBytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
    if (package.uninstaller.empty() || WriteArchiveFile(uninstaller, package.uninstaller) != ArchiveWrite::Written ||
        WriteFileBytes(recordFile, ByteSpan(recordBytes)) != 1) {
        platform::DeleteFile(uninstaller);
        platform::DeleteFile(recordFile);
        ReportLog(events, texts::kLogUninstallerNotWritten + uninstaller);
        if (key != 0) AbandonUninstallEntryKey(key, rootCode, package.softwareName);
        return;
    }

    ReportLog(events, texts::kLogWritingUninstallEntry);
    if (key == 0) {
        ReportLog(events, texts::kLogUninstallEntryNotWritten);
        return;
    }
    std::uint64_t bytes = 0;
    for (const ExtractedMember& member : state.extracted) bytes += member.size;
    UninstallEntryValues values;
    values.displayName = package.softwareName;
    values.displayVersion = settings.displayVersion;
    values.publisher = settings.publisher;
    values.displayIcon = uninstaller;
    values.installLocation = folder;
    values.uninstallerPath = uninstaller;
    values.estimatedSizeKb = static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 1023) / 1024, 0xFFFFFFFFu));
    values.installDate = InstallDateText(platform::LocalTimeNow());
    if (!WriteUninstallEntryValues(key, values)) {
        ReportLog(events, texts::kLogUninstallEntryNotWritten);
        return;
    }
    if (rootCode == kRootCurrentUser && !package.userScope) ReportLog(events, texts::kLogUninstallEntryForUser);
}

}  // namespace zipsetup
