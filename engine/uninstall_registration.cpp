#include "engine/uninstall_registration.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/member_names.h"
#include "package/integrity_digest.h"
#include "package/uninstall_settings.h"
#include "package/uninstaller_image.h"
#include "platform/platform.h"

namespace zipsetup {

std::optional<UninstallRecord> EarlierRecord(const Text& installDir, const Text& softwareName) {
    Bytes bytes = ReadRecordFile(UninstallRecordPath(installDir, softwareName));
    if (bytes.empty()) {
        const Bytes image = ReadRecordFile(UninstallerPath(installDir, softwareName));
        const std::uint64_t offset = PackageSectionOffset(ByteSpan(image));
        if (offset != 0 && offset < image.size()) bytes = image.substr(static_cast<std::size_t>(offset));
    }
    RecordReading reading = ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt());
    if (reading.verdict != RecordVerdict::Accepted || !SameWindowsPath(reading.record.softwareName, softwareName) ||
        !SameWindowsPath(reading.record.installDir, installDir))
        return std::nullopt;
    return std::move(reading.record);
}

namespace {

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

}  // namespace

UninstallRecord RecordOfInstallation(const InstallerState& state, const std::optional<UninstallRecord>& earlier,
                                     const Text& shortcutFile, const Text& shortcutTarget, std::int32_t registryRoot) {
    const std::set<Text> earlierPaths = PathKeys(earlier);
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
    record.registryRoot = registryRoot;
    record.scope = package.userScope ? UninstallRecord::Scope::User : UninstallRecord::Scope::Machine;
    // An upgrade keeps track of what earlier versions left: their files and
    // folders that are still there stay in the record.
    if (earlier) {
        std::set<Text> recorded = PathKeys(record);
        for (const InstalledPath& path : earlier->paths)
            if (recorded.insert(WindowsPathKey(path.path)).second && platform::FileExists(state.installDir + path.path))
                record.paths.push_back(path);
    }
    return record;
}


}  // namespace zipsetup
