// libFuzzer target: an uninstaller's record of its installation. Arbitrary
// bytes as the uninstaller's package section, most of them sealed with the
// digest of their own fields (fuzz/sealed_input.h): an accepted record names
// nothing outside the installation directory, and the writer writes it
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/gbk_texts.h"
#include "engine/uninstall_record.h"
#include "fuzz/sealed_input.h"
#include "package/integrity_digest.h"

namespace {

// A path's components as Windows reads code page 936: a lead byte 0x81 to
// 0xFE takes the byte after it, so a backslash there separates nothing.
std::vector<zipsetup::Text> Components(const zipsetup::Text& path) {
    std::vector<zipsetup::Text> components(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\') {
            components.emplace_back();
            continue;
        }
        components.back() += path[i];
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) components.back() += path[++i];
    }
    return components;
}

bool LeavesTheDirectory(const zipsetup::Text& path) {
    if (path.empty() || path[0] == '\\' || path.find(':') != zipsetup::Text::npos) return true;
    for (const zipsetup::Text& component : Components(path))
        if (component.empty() || component == "." || component == "..") return true;
    return false;
}

bool SameRecord(const zipsetup::UninstallRecord& a, const zipsetup::UninstallRecord& b) {
    if (a.softwareName != b.softwareName || a.installDir != b.installDir || a.processesToEnd != b.processesToEnd ||
        a.shortcutFile != b.shortcutFile || a.shortcutTarget != b.shortcutTarget ||
        a.registryRoot != b.registryRoot || a.paths.size() != b.paths.size())
        return false;
    for (std::size_t i = 0; i < a.paths.size(); ++i)
        if (a.paths[i].path != b.paths[i].path || a.paths[i].isFolder != b.paths[i].isFolder) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const std::vector<std::uint8_t> copy =
        zipsetup::fuzz::FuzzedWithDigest(zipsetup::ByteSpan(input, size), zipsetup::texts::kMarkerRecordStart,
                                         zipsetup::texts::kMarkerRecordEnd, zipsetup::BuiltInIntegritySalt());
    const zipsetup::ByteSpan data(copy.data(), copy.size());
    const zipsetup::RecordReading reading = zipsetup::ReadUninstallRecord(data, zipsetup::BuiltInIntegritySalt());
    if (reading.verdict != zipsetup::RecordVerdict::Accepted) return 0;
    const zipsetup::UninstallRecord& record = reading.record;
    if (record.installDir.size() < 3 || record.installDir.back() != '\\') __builtin_trap();
    if (LeavesTheDirectory(record.softwareName) || Components(record.softwareName).size() != 1) __builtin_trap();
    for (const zipsetup::InstalledPath& entry : record.paths)
        if (LeavesTheDirectory(entry.path)) __builtin_trap();
    // What is accepted is written back to the same record, field for field.
    const zipsetup::Bytes again = zipsetup::AssembleUninstallRecord(record, zipsetup::BuiltInIntegritySalt());
    const zipsetup::RecordReading reread =
        zipsetup::ReadUninstallRecord(zipsetup::ByteSpan(again), zipsetup::BuiltInIntegritySalt());
    if (reread.verdict != zipsetup::RecordVerdict::Accepted || !SameRecord(reread.record, record)) __builtin_trap();
    return 0;
}
