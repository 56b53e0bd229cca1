// The software's entry in the Windows list of installed programs:
// SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>, under
// HKEY_LOCAL_MACHINE in the view the installer reads (the 64-bit one on
// 64-bit Windows), or under HKEY_CURRENT_USER when the machine's key cannot
// be written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

struct UninstallEntryValues {
    Text displayName;
    Text displayVersion;   // left out when empty
    Text publisher;        // left out when empty
    Text displayIcon;
    Text installLocation;
    Text uninstallerPath;  // written quoted in UninstallString and QuietUninstallString
    std::uint32_t estimatedSizeKb = 0;
    Text installDate;      // yyyymmdd
};

// The entry's key below its root, and the view flag it is opened with.
Text EntryKeyPath(const Text& softwareName);
std::uint32_t EntryViewFlag();

// One value of the entry, as it is written: text or a number.
struct EntryValue {
    const char* name;
    bool isNumber = false;
    Text text;
    std::uint32_t number = 0;
};
// The values written for an entry, in order; empty texts left out.
std::vector<EntryValue> EntryValueList(const UninstallEntryValues& values);
// Sets one value in an open key; false when it cannot be.
bool SetEntryValue(platform::RegistryKey key, const EntryValue& value);
// A value's data as it stands in an open key, to put it back; nullopt when
// there is none.
std::optional<Bytes> EntryValueData(platform::RegistryKey key, const char* name);
// The undo of the entry's changes: the key removed, a value put back as it
// was (by its name's type) or removed.
void DeleteEntryKeyAt(std::int32_t rootCode, const Text& keyPath);
void RestoreEntryValue(std::int32_t rootCode, const Text& keyPath, const Text& name, const std::optional<Bytes>& data);

// Creates (or opens) the entry's key: HKEY_LOCAL_MACHINE first, else
// HKEY_CURRENT_USER. Returns the open key and sets `rootCode` (4 or 3), or
// returns 0 when neither can be written.
// A user's own installation (`userScope`) tries HKEY_CURRENT_USER only.
platform::RegistryKey CreateUninstallEntryKey(const Text& softwareName, bool userScope, std::int32_t* rootCode);
// Writes every value into the open key and closes it; false when a value
// could not be written.
bool WriteUninstallEntryValues(platform::RegistryKey key, const UninstallEntryValues& values);
// Closes a key that got no values, removing it when it holds no
// UninstallString of an earlier installation.
void AbandonUninstallEntryKey(platform::RegistryKey key, std::int32_t rootCode, const Text& softwareName);
// Removes the entry under that root; true when it is gone (or was not there).
bool DeleteUninstallEntry(std::int32_t rootCode, const Text& softwareName);

// Whose entry stands under that root: none, the uninstaller at
// `uninstallerPath` (its UninstallString names it, quoted or not, in any
// case of letters), or another installation's of the same name.
enum class EntryOwner { None, This, Other };
EntryOwner UninstallEntryOwner(std::int32_t rootCode, const Text& softwareName, const Text& uninstallerPath);

// "HKEY_LOCAL_MACHINE\SOFTWARE\...\Uninstall\<name>", for a message.
Text UninstallEntryName(std::int32_t rootCode, const Text& softwareName);

// "yyyymmdd" of a local date.
Text InstallDateText(const platform::LocalTime& time);

}  // namespace zipsetup
