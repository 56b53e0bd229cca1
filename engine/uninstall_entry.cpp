#include "engine/uninstall_entry.h"

#include <cstdio>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/registry.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kKeyWriteAndQuery = 0x20007;  // KEY_WRITE | KEY_QUERY_VALUE
constexpr long kErrorFileNotFound = 2;

// The quotes keep a path with blanks in one piece when Windows runs it as a command;
// UninstallEntryOwner strips them again.
Text Quoted(const Text& path) { return "\"" + path + "\""; }

std::uint32_t ViewFlag() { return EntryViewFlag(); }

const char* const kNumberValues[] = {"EstimatedSize", "NoModify", "NoRepair"};

bool IsNumberValue(const Text& name) {
    for (const char* number : kNumberValues)
        if (name == number) return true;
    return false;
}

}  // namespace

Text EntryKeyPath(const Text& softwareName) { return texts::kUninstallKeyPrefix + softwareName; }

// The 64-bit view on 64-bit Windows, as the installer reads the entry.
std::uint32_t EntryViewFlag() { return IsWindows64() == 1 ? kKeyWow64_64Key : 0; }

std::vector<EntryValue> EntryValueList(const UninstallEntryValues& values) {
    std::vector<EntryValue> list;
    const std::pair<const char*, Text> texts[] = {
        {"DisplayName", values.displayName},
        {"DisplayVersion", values.displayVersion},
        {"Publisher", values.publisher},
        {"DisplayIcon", values.displayIcon},
        {"InstallLocation", values.installLocation},
        {"UninstallString", Quoted(values.uninstallerPath)},
        {"QuietUninstallString", Quoted(values.uninstallerPath) + " /S"},
        {"InstallDate", values.installDate},
    };
    for (const auto& [name, text] : texts)
        if (!text.empty()) list.push_back(EntryValue{name, false, text, 0});
    const std::uint32_t numbers[] = {values.estimatedSizeKb, 1, 1};
    for (std::size_t i = 0; i < 3; ++i) list.push_back(EntryValue{kNumberValues[i], true, Text(), numbers[i]});
    return list;
}

bool SetEntryValue(platform::RegistryKey key, const EntryValue& value) {
    const long result = value.isNumber ? platform::RegSetDwordValue(key, value.name, value.number)
                                       : platform::RegSetTextValue(key, value.name, value.text);
    return result == platform::kErrorSuccess;
}

std::optional<Bytes> EntryValueData(platform::RegistryKey key, const char* name) {
    std::uint32_t size = 0;
    if (platform::RegQueryValueEx(key, name, nullptr, &size) != platform::kErrorSuccess) return std::nullopt;
    Bytes data(size, '\0');
    if (size && platform::RegQueryValueEx(key, name, reinterpret_cast<std::uint8_t*>(&data[0]), &size) !=
                    platform::kErrorSuccess)
        return std::nullopt;
    data.resize(size);
    return data;
}

void DeleteEntryKeyAt(std::int32_t rootCode, const Text& keyPath) {
    platform::RegDeleteKeyEx(RootKeyFromCode(rootCode), keyPath, ViewFlag());
}

void RestoreEntryValue(std::int32_t rootCode, const Text& keyPath, const Text& name, const std::optional<Bytes>& data) {
    platform::RegistryKey key = 0;
    if (platform::RegOpenKeyEx(RootKeyFromCode(rootCode), keyPath, 0, kKeyWriteAndQuery | ViewFlag(), &key) !=
        platform::kErrorSuccess)
        return;
    if (!data) {
        platform::RegDeleteValue(key, name);
    } else if (IsNumberValue(name) && data->size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>((*data)[i]);
        platform::RegSetDwordValue(key, name, number);
    } else {
        // A text's data ends with its terminating zero.
        platform::RegSetTextValue(key, name, data->substr(0, data->find('\0')));
    }
    platform::RegCloseKey(key);
}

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
    bool written = true;
    for (const EntryValue& value : EntryValueList(values)) written = SetEntryValue(key, value) && written;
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
