#include "engine/uninstall_registration.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/member_names.h"
#include "engine/registry.h"
#include "engine/uninstall_entry.h"
#include "engine/write_file_bytes.h"
#include "package/integrity_digest.h"
#include "package/uninstall_settings.h"
#include "package/uninstaller_image.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// An uninstaller's record is at most this large (about 100,000 paths).
constexpr std::size_t kMaxRecordBytes = 32u << 20;

// The paths (as WindowsPathKey) recorded by the uninstaller that an earlier
// installation of the same software into the same directory left at
// `uninstaller`; none when there is no such uninstaller or its record is
// not valid.
std::set<Text> EarlierRecordedPaths(const Text& uninstaller, const Text& installDir, const Text& softwareName) {
    std::set<Text> paths;
    std::FILE* file = platform::OpenFileForReading(uninstaller);
    if (!file) return paths;
    Bytes bytes(kExecutableHeadersBytes, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    const std::uint64_t offset = PackageSectionOffset(ByteSpan(bytes));
    if (offset != 0 && platform::SeekFile(file, static_cast<std::int64_t>(offset), SEEK_SET) == 0) {
        bytes.assign(kMaxRecordBytes, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        const RecordReading reading = ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt());
        if (reading.verdict == RecordVerdict::Accepted && reading.record.softwareName == softwareName &&
            SameWindowsPath(reading.record.installDir, installDir)) {
            for (const InstalledPath& path : reading.record.paths) paths.insert(WindowsPathKey(path.path));
        }
    }
    std::fclose(file);
    return paths;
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
    record.processesToEnd = package.processesToEnd;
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

// Writes the uninstaller for `record` at `path`, made from this program's
// own file; false when that file cannot be read or edited, or the
// uninstaller cannot be written.
bool WriteUninstaller(const Text& path, ByteSpan record) {
    // The headers first, for where the package begins; then the rest of
    // the file up to it.
    Bytes head;
    if (!platform::ReadOwnExecutable(0, kExecutableHeadersBytes, &head)) return false;
    const std::uint64_t packageOffset = PackageSectionOffset(ByteSpan(head));
    if (packageOffset == 0 || packageOffset > 0x7FFFFFFF) return false;
    if (packageOffset > head.size()) {
        Bytes rest;
        if (!platform::ReadOwnExecutable(head.size(), static_cast<std::size_t>(packageOffset - head.size()), &rest))
            return false;
        head += rest;
    }
    head.resize(std::min<std::size_t>(head.size(), static_cast<std::size_t>(packageOffset)));
    if (head.size() != packageOffset) return false;
    Bytes uninstaller;
    std::string why;
    if (!MakeUninstallerImage(head, record, &uninstaller, &why)) return false;
    return WriteFileBytes(path, ByteSpan(uninstaller)) == 1;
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
    UninstallRecord record = RecordOfInstallation(state, shortcutFile, shortcutTarget,
                                                  EarlierRecordedPaths(uninstaller, state.installDir, package.softwareName));
    record.registryRoot = rootCode;
    const Bytes recordBytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
    if (!WriteUninstaller(uninstaller, ByteSpan(recordBytes))) {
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
