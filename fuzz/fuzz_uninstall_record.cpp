// libFuzzer target: an uninstaller's record of its installation. Arbitrary
// bytes as the uninstaller's package section: a record is accepted only
// with its digest, and an accepted one names nothing outside the
// installation directory.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"

namespace {

bool LeavesTheDirectory(const zipsetup::Text& path) {
    if (path.empty() || path[0] == '\\' || path.find(':') != zipsetup::Text::npos) return true;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const zipsetup::Text component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return true;
        start = end + 1;
    }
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
    // An exact-size copy: the sanitizer sees any read past the end.
    std::vector<std::uint8_t> copy(input, input + size);
    const zipsetup::ByteSpan data(copy.data(), size);
    const zipsetup::RecordReading reading = zipsetup::ReadUninstallRecord(data, zipsetup::BuiltInIntegritySalt());
    if (reading.verdict != zipsetup::RecordVerdict::Accepted) return 0;
    const zipsetup::UninstallRecord& record = reading.record;
    if (record.installDir.size() < 3 || record.installDir.back() != '\\') __builtin_trap();
    if (LeavesTheDirectory(record.softwareName) || record.softwareName.find('\\') != zipsetup::Text::npos)
        __builtin_trap();
    for (const zipsetup::InstalledPath& entry : record.paths)
        if (LeavesTheDirectory(entry.path)) __builtin_trap();
    // What is accepted is written back to the same record, field for field.
    const zipsetup::Bytes again = zipsetup::AssembleUninstallRecord(record, zipsetup::BuiltInIntegritySalt());
    const zipsetup::RecordReading reread =
        zipsetup::ReadUninstallRecord(zipsetup::ByteSpan(again), zipsetup::BuiltInIntegritySalt());
    if (reread.verdict != zipsetup::RecordVerdict::Accepted || !SameRecord(reread.record, record)) __builtin_trap();
    return 0;
}
