/*
 * Answers questions about registry values addressed by a root code and a path. Both lookups
 * resolve the root, split the path, and then take one of two routes depending on IsWindows64. The
 * 64-bit route switches file system redirection off for the length of the lookup and restores it
 * before returning. Failures come back as 0 or empty data, except an unknown root code, which is
 * fatal.
 */
#include "engine/registry.h"

#include <string>

#include "common/byte_reader.h"
#include "common/gbk_texts.h"
#include "common/text.h"

namespace zipsetup {

platform::RegistryKey RootKeyFromCode(std::int32_t code) {
    switch (code) {
        case kRootClassesRoot: return kHkeyClassesRoot;
        case kRootCurrentConfig: return kHkeyCurrentConfig;
        case kRootCurrentUser: return kHkeyCurrentUser;
        case kRootLocalMachine: return kHkeyLocalMachine;
        case kRootUsers: return kHkeyUsers;
        default: break;
    }
    // FatalError does not come back, which is why no return follows.
    platform::FatalError(Text(texts::kFatalInvalidRootKey) + std::to_string(code));
}

RegistryPath SplitRegistryPath(const Text& path) {
    RegistryPath result;
    // UninstallEntryOwner relies on this case: it appends a backslash to ask for the key, since
    // otherwise the software's name would be taken for a value name.
    if (LastByte(path) == '\\') {
        result.keyPath = path;
        return result;
    }
    // The last backslash that stands as a character of its own.
    const std::int64_t separator = ReverseFindText(path, "\\");
    if (separator < 0) {
        result.keyPath = path;
        return result;
    }
    // Positions count from 1. In "A\B" the backslash is at 2, so the key path is the first
    // character and the value name starts at 3 with length 3 - 2 = 1.
    result.keyPath = Left(path, separator - 1);
    result.valueName = Mid(path, separator + 1, static_cast<std::int64_t>(path.size()) - separator);
    return result;
}

int IsWindows64() {
    std::uint8_t info[44] = {};
    platform::GetNativeSystemInfo(info);
    // SYSTEM_INFO starts with a 16-bit processor architecture followed by a reserved word; both
    // are read here as one number.
    const std::uint32_t word = ReadU32(ByteSpan(info, sizeof info), 0);
    constexpr std::uint32_t kIa64 = 6;
    constexpr std::uint32_t kAmd64 = 9;
    return word == kIa64 || word == kAmd64 ? 1 : 0;
}

namespace {

// The value's data size, or 0 when the query fails.
std::int32_t QueryValueSize(platform::RegistryKey key, const Text& valueName) {
    std::uint32_t size = 0;
    if (platform::RegQueryValueEx(key, valueName, nullptr, &size) != platform::kErrorSuccess) {
        // A missing value and an empty one both yield 0, so RegistryEntryExists answers 0 for
        // either.
        return 0;
    }
    return static_cast<std::int32_t>(size);
}

// Size query, then a read of exactly that size; the second result is not
// examined and the array keeps the first size.
Bytes QueryValueData(platform::RegistryKey key, const Text& valueName) {
    std::uint32_t size = 0;
    if (platform::RegQueryValueEx(key, valueName, nullptr, &size) != platform::kErrorSuccess) {
        return Bytes();
    }
    Bytes data(size, '\0');
    // An empty value leaves no first byte to point at, so null is passed instead.
    platform::RegQueryValueEx(key, valueName,
                              size ? reinterpret_cast<std::uint8_t*>(&data[0]) : nullptr, &size);
    return data;
}

}  // namespace

int RegistryEntryExists(std::int32_t code, const Text& path) {
    const platform::RegistryKey root = RootKeyFromCode(code);
    const RegistryPath split = SplitRegistryPath(path);
    std::int32_t answer = 0;
    platform::RegistryKey key = 0;
    if (!IsWindows64()) {
        if (platform::RegOpenKeyEx(root, split.keyPath, 0, kKeyQueryValue | kKeyRead, &key) !=
            platform::kErrorSuccess) {
            return 0;
        }
        // Without a value name the successful open is itself the answer; otherwise the data size
        // decides.
        answer = split.valueName.empty() ? 1 : QueryValueSize(key, split.valueName);
        platform::RegCloseKey(key);
        return answer > 0 ? 1 : 0;
    }
    void* oldRedirection = nullptr;
    // Once this succeeds, the code must reach RevertFsRedirection, so a failed open below falls
    // through with answer still 0 instead of returning.
    if (!platform::DisableFsRedirection(&oldRedirection)) return 0;
    if (platform::RegOpenKeyEx(root, split.keyPath, 0, kKeyQueryValue | kKeyRead | kKeyWow64_64Key,
                               &key) == platform::kErrorSuccess) {
        if (split.valueName.empty()) {
            answer = 1;
        } else {
            // Reflection is switched per key, so it has to be restored while the handle is still
            // open.
            platform::DisableRegistryReflection(key);
            answer = QueryValueSize(key, split.valueName);
            platform::EnableRegistryReflection(key);
        }
        platform::RegCloseKey(key);
    }
    platform::RevertFsRedirection(oldRedirection);
    return answer > 0 ? 1 : 0;
}

Bytes ReadRegistryValue(std::int32_t code, const Text& path) {
    const platform::RegistryKey root = RootKeyFromCode(code);
    const RegistryPath split = SplitRegistryPath(path);
    platform::RegistryKey key = 0;
    if (!IsWindows64()) {
        if (platform::RegOpenKeyEx(root, split.keyPath, 0, kKeyRead, &key) !=
            platform::kErrorSuccess) {
            return Bytes();
        }
        Bytes data = QueryValueData(key, split.valueName);
        platform::RegCloseKey(key);
        return data;
    }
    void* oldRedirection = nullptr;
    if (!platform::DisableFsRedirection(&oldRedirection)) return Bytes();
    Bytes data;
    // As in RegistryEntryExists, a failed open must not return early; data simply stays empty
    // until redirection is restored.
    if (platform::RegOpenKeyEx(root, split.keyPath, 0, kKeyQueryValue | kKeyWow64_64Key, &key) ==
        platform::kErrorSuccess) {
        platform::DisableRegistryReflection(key);
        data = QueryValueData(key, split.valueName);
        platform::EnableRegistryReflection(key);
        platform::RegCloseKey(key);
    }
    platform::RevertFsRedirection(oldRedirection);
    return data;
}

Text ReadRegistryText(std::int32_t code, const Text& path) {
    return BytesToText(ReadRegistryValue(code, path));
}

}  // namespace zipsetup
