// Registry lookups, in the native 64-bit view on 64-bit Windows.
//
// A registry address is a root code and a path text: everything before the
// last backslash is the key path, everything after it the value name.
// Nothing is ever written to the registry and nothing persists between calls.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

// Root codes, in this fixed order: 1 HKEY_CLASSES_ROOT, 2 HKEY_CURRENT_CONFIG,
// 3 HKEY_CURRENT_USER, 4 HKEY_LOCAL_MACHINE, 5 HKEY_USERS.
constexpr std::int32_t kRootClassesRoot = 1;
constexpr std::int32_t kRootCurrentConfig = 2;
constexpr std::int32_t kRootCurrentUser = 3;
constexpr std::int32_t kRootLocalMachine = 4;
constexpr std::int32_t kRootUsers = 5;

constexpr platform::RegistryKey kHkeyClassesRoot = 0x80000000u;
constexpr platform::RegistryKey kHkeyCurrentUser = 0x80000001u;
constexpr platform::RegistryKey kHkeyLocalMachine = 0x80000002u;
constexpr platform::RegistryKey kHkeyUsers = 0x80000003u;
constexpr platform::RegistryKey kHkeyCurrentConfig = 0x80000005u;

// Access masks.
constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWow64_64Key = 0x0100;

// The predefined key of a root code. Any other code is a programming error:
// a fatal-error box, and the process ends with exit code -1.
platform::RegistryKey RootKeyFromCode(std::int32_t code);

struct RegistryPath {
    Text keyPath;
    Text valueName;
};
// Splits at the last backslash that is not the second byte of a two-byte
// character. A path ending in a backslash names the key itself (kept whole,
// backslash included); a path without a backslash is a key path.
RegistryPath SplitRegistryPath(const Text& path);

// 1 when GetNativeSystemInfo reports an AMD64 or IA64 processor, else 0.
int IsWindows64();

// 1 when the key opens (no value name) or the named value holds at least one
// byte of data; else 0.
int RegistryEntryExists(std::int32_t code, const Text& path);
// The value's data; empty when anything fails or the value holds nothing.
Bytes ReadRegistryValue(std::int32_t code, const Text& path);
// The value's data up to its first zero byte.
Text ReadRegistryText(std::int32_t code, const Text& path);

}  // namespace zipsetup
