/*
 * Creates, fills, checks and deletes the software's uninstall key. CreateUninstallEntryKey hands
 * out an open key and its root code; the caller passes that key to either
 * WriteUninstallEntryValues or AbandonUninstallEntryKey, and each of them closes it. Creation and
 * deletion share the path and view flag helpers, so they address the same key.
 */
#include "engine/uninstall_entry.h"

#include <cstdio>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/registry.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kKeyWriteAndQuery = 0x20007;  // KEY_WRITE | KEY_QUERY_VALUE
constexpr long kErrorFileNotFound = 2;

Text EntryKeyPath(const Text& softwareName) { return texts::kUninstallKeyPrefix + softwareName; }

// The 64-bit view on 64-bit Windows, as the installer reads the entry.
std::uint32_t ViewFlag() { return IsWindows64() == 1 ? kKeyWow64_64Key : 0; }

// The quotes keep a path with blanks in one piece when Windows runs it as a command;
// UninstallEntryOwner strips them again.
Text Quoted(const Text& path) { return "\"" + path + "\""; }

}  // namespace

platform::RegistryKey CreateUninstallEntryKey(const Text& softwareName, bool userScope, std::int32_t* rootCode) {
    for (const std::int32_t code : {kRootLocalMachine, kRootCurrentUser}) {
        // A user's own installation never touches the machine-wide root, even when it has the
        // rights to.
        if (userScope && code == kRootLocalMachine) continue;
        platform::RegistryKey key = 0;
        if (platform::RegCreateKeyEx(RootKeyFromCode(code), EntryKeyPath(softwareName), kKeyWriteAndQuery | ViewFlag(),
                                     &key) == platform::kErrorSuccess) {
            *rootCode = code;
            return key;
        }
    }
    *rootCode = 0;
    // A zero key goes with a zero root code, which RemoveInstallation reads as no entry to delete.
    return 0;
}

bool WriteUninstallEntryValues(platform::RegistryKey key, const UninstallEntryValues& values) {
    struct TextValue {
        const char* name;
        Text value;
    };
    const TextValue texts[] = {
        {"DisplayName", values.displayName},
        {"DisplayVersion", values.displayVersion},
        {"Publisher", values.publisher},
        {"DisplayIcon", values.displayIcon},
        {"InstallLocation", values.installLocation},
        {"UninstallString", Quoted(values.uninstallerPath)},
        {"QuietUninstallString", Quoted(values.uninstallerPath) + " /S"},
        {"InstallDate", values.installDate},
    };
    const struct {
        const char* name;
        std::uint32_t value;
    } numbers[] = {{"EstimatedSize", values.estimatedSizeKb}, {"NoModify", 1}, {"NoRepair", 1}};
    bool written = true;
    for (const TextValue& value : texts) {
        if (value.value.empty()) continue;
        // The call stands left of &&, so each remaining value is still written after one has
        // failed.
        written = platform::RegSetTextValue(key, value.name, value.value) == platform::kErrorSuccess && written;
    }
    for (const auto& number : numbers)
        written = platform::RegSetDwordValue(key, number.name, number.value) == platform::kErrorSuccess && written;
    platform::RegCloseKey(key);
    return written;
}

void AbandonUninstallEntryKey(platform::RegistryKey key, std::int32_t rootCode, const Text& softwareName) {
    std::uint32_t size = 0;
    // Only the presence of the value matters, so no data buffer is passed. The query must come
    // before the key is closed.
    const bool earlier = platform::RegQueryValueEx(key, "UninstallString", nullptr, &size) == platform::kErrorSuccess;
    platform::RegCloseKey(key);
    // CreateUninstallEntryKey also opens existing keys, so deleting without this check could
    // remove the entry of an earlier installation.
    if (!earlier) DeleteUninstallEntry(rootCode, softwareName);
}

bool DeleteUninstallEntry(std::int32_t rootCode, const Text& softwareName) {
    const long result = platform::RegDeleteKeyEx(RootKeyFromCode(rootCode), EntryKeyPath(softwareName), ViewFlag());
    // A key that was not there counts as deleted, so repeating the call still succeeds.
    return result == platform::kErrorSuccess || result == kErrorFileNotFound;
}

EntryOwner UninstallEntryOwner(std::int32_t rootCode, const Text& softwareName, const Text& uninstallerPath) {
    if (RegistryEntryExists(rootCode, EntryKeyPath(softwareName) + "\\") != 1) return EntryOwner::None;
    Text named = ReadRegistryText(rootCode, EntryKeyPath(softwareName) + "\\UninstallString");
    if (!named.empty() && named[0] == '"') {
        const std::size_t close = named.find('"', 1);  // 0x22 is never the second byte of a character
        // For "C:\a.exe" in quotes the closing quote is at 9, so 8 characters from position 1
        // remain. Without a closing quote, everything after the first one is taken.
        named = named.substr(1, close == Text::npos ? Text::npos : close - 1);
    }
    return SameWindowsPath(named, uninstallerPath) ? EntryOwner::This : EntryOwner::Other;
}

Text UninstallEntryName(std::int32_t rootCode, const Text& softwareName) {
    // Every code other than the current user's is shown as the machine root.
    const char* root = rootCode == kRootCurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
    return root + EntryKeyPath(softwareName);
}

Text InstallDateText(const platform::LocalTime& time) {
    char buffer[16];
    // The remainders hold year, month and day to 4, 2 and 2 digits: 5 March 2024 gives 20240305.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", time.year % 10000, time.month % 100, time.day % 100);
    return buffer;
}

}  // namespace zipsetup
