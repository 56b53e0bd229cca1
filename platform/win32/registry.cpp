// Registry reads and the WOW64 switches around them.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace zipsetup::platform {

using win32::GbkToWide;
using win32::WideToGbk;

namespace {

HKEY ToHkey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

// Finds `function` in an already loaded system module, at every use.
void* LookUp(const wchar_t* module, const char* function) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(handle, function));
}

#ifdef _WIN64
// A 64-bit process has no WOW64 file-system redirection to switch off:
// Wow64DisableWow64FsRedirection fails outside WOW64, which would make every
// registry lookup fail. The 32-bit product always makes the real call.
bool RunningUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
#endif

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Reads a value's type and raw (wide) data. False with the registry's error
// code in `error` when the value cannot be read.
bool ReadRawValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data,
                  LONG* error) {
    // A value that grows between the size query and the read is asked again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        *error = ::RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
        if (*error != ERROR_SUCCESS) return false;
        data->assign(size, 0);
        if (size == 0) return true;
        DWORD got = size;
        *error = ::RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &got);
        if (*error == ERROR_SUCCESS) {
            data->resize(got);
            return true;
        }
        if (*error != ERROR_MORE_DATA) return false;
    }
    return false;
}

}  // namespace

void GetNativeSystemInfo(std::uint8_t (&buffer)[44]) {
    // SYSTEM_INFO is 48 bytes in a 64-bit process, more than the buffer:
    // fill a whole one and copy what fits.
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    ::GetNativeSystemInfo(&info);
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, &info, sizeof info < sizeof buffer ? sizeof info : sizeof buffer);
}

long RegOpenKeyEx(RegistryKey root, const Text& subKey, std::uint32_t options,
                  std::uint32_t access, RegistryKey* key) {
    HKEY opened = nullptr;
    const std::wstring wideSubKey = GbkToWide(subKey);
    const LONG result = ::RegOpenKeyExW(ToHkey(root), wideSubKey.c_str(), options, access, &opened);
    *key = result == ERROR_SUCCESS ? reinterpret_cast<RegistryKey>(opened) : 0;
    return result;
}

long RegCreateKeyEx(RegistryKey root, const Text& subKey, std::uint32_t access, RegistryKey* key) {
    HKEY created = nullptr;
    const std::wstring wideSubKey = GbkToWide(subKey);
    const LONG result = ::RegCreateKeyExW(ToHkey(root), wideSubKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          access, nullptr, &created, nullptr);
    *key = result == ERROR_SUCCESS ? reinterpret_cast<RegistryKey>(created) : 0;
    return result;
}

long RegSetTextValue(RegistryKey key, const Text& valueName, const Text& value) {
    const std::wstring wideName = GbkToWide(valueName);
    const std::wstring wideValue = GbkToWide(value);
    const DWORD size = static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(ToHkey(key), wideName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wideValue.c_str()), size);
}

long RegSetDwordValue(RegistryKey key, const Text& valueName, std::uint32_t value) {
    const std::wstring wideName = GbkToWide(valueName);
    const DWORD data = value;
    return ::RegSetValueExW(ToHkey(key), wideName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                            sizeof data);
}

long RegDeleteValue(RegistryKey key, const Text& valueName) {
    const std::wstring wideName = GbkToWide(valueName);
    return ::RegDeleteValueW(ToHkey(key), wideName.c_str());
}

long RegDeleteKeyEx(RegistryKey root, const Text& subKey, std::uint32_t view) {
    const std::wstring wideSubKey = GbkToWide(subKey);
    return ::RegDeleteKeyExW(ToHkey(root), wideSubKey.c_str(), view, 0);
}

// String data comes from the wide function as UTF-16 and is handed on as
// GBK, terminators included, with its GBK size; other data passes as is.
long RegQueryValueEx(RegistryKey key, const Text& valueName, std::uint8_t* data,
                     std::uint32_t* size) {
    const std::wstring name = GbkToWide(valueName);
    DWORD type = REG_NONE;
    std::vector<BYTE> raw;
    LONG error = ERROR_SUCCESS;
    if (!ReadRawValue(ToHkey(key), name, &type, &raw, &error)) return error;
    Bytes converted;
    const BYTE* source = raw.data();
    std::size_t sourceSize = raw.size();
    if (IsStringType(type)) {
        converted = WideToGbk(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
        source = reinterpret_cast<const BYTE*>(converted.data());
        sourceSize = converted.size();
    }
    if (sourceSize > 0xFFFFFFFFu) return ERROR_MORE_DATA;
    const std::uint32_t available = *size;
    *size = static_cast<std::uint32_t>(sourceSize);
    if (data == nullptr) return ERROR_SUCCESS;
    if (available < sourceSize) return ERROR_MORE_DATA;
    if (sourceSize > 0) std::memcpy(data, source, sourceSize);
    return ERROR_SUCCESS;
}

long RegQueryDefaultValue(RegistryKey key, char* data, std::int32_t* size) {
    // RegQueryValue's rule: the unnamed value must hold a string.
    DWORD type = REG_NONE;
    std::vector<BYTE> raw;
    LONG error = ERROR_SUCCESS;
    if (!ReadRawValue(ToHkey(key), std::wstring(), &type, &raw, &error)) return error;
    if (type != REG_SZ) return ERROR_INVALID_DATA;
    std::size_t units = raw.size() / 2;
    const auto* wide = reinterpret_cast<const wchar_t*>(raw.data());
    while (units > 0 && wide[units - 1] == L'\0') --units;  // one terminator is added below
    const Text text = WideToGbk(wide, units);
    const std::size_t needed = text.size() + 1;
    if (needed > 0x7FFFFFFF) return ERROR_MORE_DATA;
    const std::int32_t available = *size;
    *size = static_cast<std::int32_t>(needed);
    if (data == nullptr) return ERROR_SUCCESS;
    if (available < 0 || static_cast<std::size_t>(available) < needed) return ERROR_MORE_DATA;
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    return ERROR_SUCCESS;
}

long RegCloseKey(RegistryKey key) { return ::RegCloseKey(ToHkey(key)); }

int DisableFsRedirection(void** oldValue) {
#ifdef _WIN64
    if (!RunningUnderWow64()) {
        *oldValue = nullptr;
        return 1;
    }
#endif
    using Fn = BOOL(WINAPI*)(PVOID*);
    auto fn = reinterpret_cast<Fn>(LookUp(L"kernel32.dll", "Wow64DisableWow64FsRedirection"));
    return fn != nullptr ? fn(oldValue) : 0;
}

int RevertFsRedirection(void* oldValue) {
#ifdef _WIN64
    if (!RunningUnderWow64()) return 1;
#endif
    using Fn = BOOL(WINAPI*)(PVOID);
    auto fn = reinterpret_cast<Fn>(LookUp(L"kernel32.dll", "Wow64RevertWow64FsRedirection"));
    return fn != nullptr ? fn(oldValue) : 0;
}

int DisableRegistryReflection(RegistryKey key) {
    using Fn = LONG(WINAPI*)(HKEY);
    auto fn = reinterpret_cast<Fn>(LookUp(L"advapi32.dll", "RegDisableReflectionKey"));
    return fn != nullptr ? static_cast<int>(fn(ToHkey(key))) : 0;
}

int EnableRegistryReflection(RegistryKey key) {
    using Fn = LONG(WINAPI*)(HKEY);
    auto fn = reinterpret_cast<Fn>(LookUp(L"advapi32.dll", "RegEnableReflectionKey"));
    return fn != nullptr ? static_cast<int>(fn(ToHkey(key))) : 0;
}

}  // namespace zipsetup::platform
