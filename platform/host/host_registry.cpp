// The simulated registry: keys and values in memory, HKEY_LOCAL_MACHINE in
// two views on 64-bit Windows, and a record of every call.
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"

namespace zipsetup::host {

namespace {

// These are the Win32 status numbers, because the calls below return them and write them into the
// record as plain numbers.
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;
// The access bit that asks for the 64-bit view. Without it, a call on 64-bit Windows reaches the
// 32-bit view of HKEY_LOCAL_MACHINE.
constexpr std::uint32_t kWow64_64Key = 0x0100;
constexpr platform::RegistryKey kHklm = 0x80000002u;

// Only the folded name is kept, so the spelling a caller used is lost and "Path" and "PATH" are
// one value. The default value is stored under the empty name.
struct KeyData {
    std::map<Text, Bytes> values;  // by folded name
};

struct RegistryState {
    int windowsBits = 64;
    std::uint16_t architecture = 9;
    std::uint16_t nativeMachine = platform::kMachineAmd64;
    bool x64Emulation = false;
    bool machineCallsMissing = false;
    bool redirectionFails = false;
    // No value means no limit. With 2, two writes succeed and the third gets access denied.
    std::optional<int> valueWritesLeft;  // then every value write is refused
    // The map is flat: a subkey is tied to its parent only by the start of its path. A walk over a
    // subtree must compare with the backslash included, or "HKCU\AB" would pass as a part of
    // "HKCU\A".
    std::map<Text, KeyData> keys;  // by folded full path: "<root>\A\B"
    // A handle stands for a path, not for the key's data, so it stays in this map when its key is
    // deleted.
    std::map<platform::RegistryKey, Text> handles;
    // Handles grow by 4 and are not reused before a reset, so a closed handle cannot come to mean
    // another key.
    platform::RegistryKey nextHandle = 0x1000;
    std::vector<std::string> record;
};

RegistryState& Registry() {
    static RegistryState state;
    return state;
}

// ASCII letters upper-cased, stepping over two-byte characters.
Text Fold(const Text& text) {
    Text folded = text;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        // The second byte of a two-byte character can have the value of a lower-case letter, such
        // as 0x61; changing it would make another character.
        if (IsGbkLeadByte(byte)) {
            ++i;
        } else if (byte >= 'a' && byte <= 'z') {
            folded[i] = static_cast<char>(byte - 32);
        }
    }
    return folded;
}

std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

const char* RootName(platform::RegistryKey root) {
    switch (root) {
        case 0x80000000u: return "HKCR";
        case 0x80000001u: return "HKCU";
        case 0x80000002u: return "HKLM";
        case 0x80000003u: return "HKU";
        case 0x80000005u: return "HKCC";
        default: return nullptr;
    }
}

// The folded path of a predefined root in the given view.
std::optional<Text> RootPath(platform::RegistryKey root, RegistryView view) {
    const char* name = RootName(root);
    if (!name) return std::nullopt;
    Text path = name;
    // Only HKLM has two views; for the other roots the view is ignored. On 32-bit Windows both
    // views lead to the one path "HKLM64".
    if (root == kHklm) path += view == RegistryView::Wow32 && Registry().windowsBits == 64 ? "32" : "64";
    return path;
}

// Components of a key path; a trailing backslash is allowed, an empty
// component elsewhere or a leading backslash is not.
std::optional<std::vector<Text>> KeyComponents(const Text& keyPath) {
    std::vector<Text> parts = SplitGbk(keyPath, "\\");
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    // An empty path is valid and names the base key itself, so it gives an empty list and not a
    // failure.
    if (parts.size() == 1 && parts[0].empty()) return std::vector<Text>();
    for (const Text& part : parts) {
        if (part.empty()) return std::nullopt;
    }
    return parts;
}

// The base must be folded already; only the added parts are folded here. A malformed path gives no
// value, which callers treat as a key that cannot be found.
std::optional<Text> Join(const Text& base, const Text& keyPath) {
    const auto parts = KeyComponents(keyPath);
    if (!parts) return std::nullopt;
    Text path = base;
    for (const Text& part : *parts) path += "\\" + Fold(part);
    return path;
}

// Creates the key and its parents.
KeyData& MakeKey(platform::RegistryKey root, const Text& keyPath, RegistryView view) {
    RegistryState& r = Registry();
    // This helper has no way to fail: a root that is not predefined is taken as HKCR, and a
    // malformed path as the root key.
    const Text base = RootPath(root, view).value_or("HKCR");
    r.keys[base];
    Text path = base;
    for (const Text& part : KeyComponents(keyPath).value_or(std::vector<Text>())) {
        // Each level gets its own entry. "Software\X" below HKCU creates "HKCU", "HKCU\SOFTWARE"
        // and "HKCU\SOFTWARE\X"; entries that exist keep their values.
        path += "\\" + Fold(part);
        r.keys[path];
    }
    return r.keys[path];
}

// Goes from handle to path to data on each call. The result is null for an unknown handle and also
// for one whose key has been deleted since, and callers report both as an invalid handle.
KeyData* OpenedKey(platform::RegistryKey key) {
    RegistryState& r = Registry();
    const auto handle = r.handles.find(key);
    if (handle == r.handles.end()) return nullptr;
    const auto data = r.keys.find(handle->second);
    return data == r.keys.end() ? nullptr : &data->second;
}

}  // namespace

// The record is part of the registry state but takes calls of other kinds too, such as those for
// COM, so it shows the order across them all. ResetRegistry empties it.
void RecordCall(std::string line) { Registry().record.push_back(std::move(line)); }

void ResetRegistry() { Registry() = RegistryState(); }

// Anything but 32 counts as 64. The architecture, the native machine and the emulation flag are
// all overwritten, so settings that differ from these defaults must be made afterwards. Keys and
// open handles stay as they are.
void SetWindowsBits(int bits) {
    Registry().windowsBits = bits == 32 ? 32 : 64;
    Registry().architecture = bits == 32 ? 0 : 9;
    Registry().nativeMachine = bits == 32 ? platform::kMachineI386 : platform::kMachineAmd64;
    Registry().x64Emulation = false;
}

void SetNativeArchitecture(std::uint16_t architecture) { Registry().architecture = architecture; }

void SetMachine(Machine machine, bool x64Emulation) {
    // This must come first, because it resets the native machine and the emulation flag that are
    // set below. The architecture it leaves for Arm64 is 9, the same as for any 64-bit Windows
    // here; only the native machine tells them apart.
    SetWindowsBits(machine == Machine::X86 ? 32 : 64);
    constexpr std::uint16_t kMachines[] = {platform::kMachineI386, platform::kMachineAmd64, platform::kMachineArm64};
    // The enum value is the index, so the order of this array must follow the order of Machine.
    Registry().nativeMachine = kMachines[static_cast<int>(machine)];
    Registry().x64Emulation = machine == Machine::Arm64 && x64Emulation;
}

void SetMachineCallsMissing(bool missing) { Registry().machineCallsMissing = missing; }

void AddRegistryKey(platform::RegistryKey root, const Text& keyPath, RegistryView view) {
    MakeKey(root, keyPath, view);
}

// Sets up a value directly: missing keys are created, and neither elevation nor the limit on value
// writes applies, as they do for the platform calls.
void SetRegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                      const Bytes& data, RegistryView view) {
    MakeKey(root, keyPath, view).values[Fold(valueName)] = data;
}

// Removes the key with everything below it, unlike RegDeleteKeyEx, which refuses a key that has
// subkeys. An empty path names the root, so the whole view goes. Open handles to removed keys
// remain but no longer find any data.
void DeleteRegistryKey(platform::RegistryKey root, const Text& keyPath, RegistryView view) {
    const auto base = RootPath(root, view);
    const auto path = base ? Join(*base, keyPath) : std::nullopt;
    if (!path) return;
    auto& keys = Registry().keys;
    for (auto it = keys.begin(); it != keys.end();) {
        // The second comparison takes in the backslash: for "HKCU\A" it matches "HKCU\A\B" but not
        // "HKCU\AB".
        const bool inside = it->first == *path || it->first.compare(0, path->size() + 1, *path + "\\") == 0;
        it = inside ? keys.erase(it) : std::next(it);
    }
}

// No value means that the key or the value is missing; a value that exists without data comes back
// as empty bytes.
std::optional<Bytes> RegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                                   RegistryView view) {
    const auto base = RootPath(root, view);
    const auto path = base ? Join(*base, keyPath) : std::nullopt;
    if (!path) return std::nullopt;
    const auto key = Registry().keys.find(*path);
    if (key == Registry().keys.end()) return std::nullopt;
    const auto value = key->second.values.find(Fold(valueName));
    if (value == key->second.values.end()) return std::nullopt;
    return value->second;
}

// Writes one line for each key and one for each of its values, with the data in hex: the bytes 41
// 00 in value N of key A give "HKCU\A : N = 4100". The maps are sorted, so equal contents give
// equal dumps.
std::string RegistryDump() {
    static const char kHexDigits[] = "0123456789abcdef";
    std::string dump;
    for (const auto& [path, key] : Registry().keys) {
        dump += path + "\n";
        for (const auto& [name, data] : key.values) {
            dump += path + " : " + name + " = ";
            for (const char byte : data) {
                // The cast to unsigned keeps bytes from 0x80 up from becoming a negative index.
                dump += kHexDigits[static_cast<unsigned char>(byte) >> 4];
                dump += kHexDigits[static_cast<unsigned char>(byte) & 15];
            }
            dump += "\n";
        }
    }
    return dump;
}

// Reads the format of RegistryDump, where each line ends in a newline, and replaces all keys.
// Paths and names are stored as they stand, so they must be folded already, as they are in a dump.
// Handles, the record and the machine settings are kept.
void LoadRegistryDump(const std::string& dump) {
    auto& keys = Registry().keys;
    keys.clear();
    std::size_t start = 0;
    while (start < dump.size()) {
        const std::size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            // A line without a separator is a bare key; looking it up creates it, which keeps keys
            // that have no values.
            keys[line];
            continue;
        }
        const std::size_t equals = line.find(" = ", colon);
        Bytes data;
        // Two hex digits make one byte. A value without data ends right after the equals sign and
        // its space, so the loop does not run and the data stays empty.
        for (std::size_t i = equals + 3; i + 1 < line.size(); i += 2)
            data += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        // In "HKCU\A : N = 41" the separators start at 6 and 10: the path is the first 6
        // characters, the name is the 1 character at 9, and the data starts at 13.
        keys[line.substr(0, colon)].values[line.substr(colon + 3, equals - colon - 3)] = data;
    }
}

bool RegistryKeyExists(platform::RegistryKey root, const Text& keyPath, RegistryView view) {
    const auto base = RootPath(root, view);
    const auto path = base ? Join(*base, keyPath) : std::nullopt;
    return path && Registry().keys.count(*path) > 0;
}

// A missing key or value is ignored, and no event or record line is written.
void DeleteRegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                         RegistryView view) {
    const auto base = RootPath(root, view);
    const auto path = base ? Join(*base, keyPath) : std::nullopt;
    if (!path) return;
    const auto key = Registry().keys.find(*path);
    if (key != Registry().keys.end()) key->second.values.erase(Fold(valueName));
}

void SetFsRedirectionFails(bool fails) { Registry().redirectionFails = fails; }

// Limits only the writes made through the platform calls; a write that succeeds uses up one, and
// passing no value lifts the limit.
void SetValueWritesAllowed(std::optional<int> writes) { Registry().valueWritesLeft = writes; }

std::vector<std::string> PlatformCallRecord() { return Registry().record; }
void ClearPlatformCallRecord() { Registry().record.clear(); }
// Opening and creating keys add handles and RegCloseKey takes them away, so a count above 0 at the
// end of a run means that a key was left open.
int OpenRegistryKeyCount() { return static_cast<int>(Registry().handles.size()); }

}  // namespace zipsetup::host

namespace zipsetup::platform {

using host::Registry;

void GetNativeSystemInfo(std::uint8_t (&buffer)[44]) {
    host::RecordCall("GetNativeSystemInfo");
    std::memset(buffer, 0, sizeof buffer);
    // The architecture goes into the first two bytes, low byte first: 9 becomes 09 00. The rest of
    // the buffer stays zero.
    buffer[0] = static_cast<std::uint8_t>(Registry().architecture & 0xFF);
    buffer[1] = static_cast<std::uint8_t>(Registry().architecture >> 8);
}

bool NativeMachineOfWindows(std::uint16_t* nativeMachine) {
    host::RecordCall("IsWow64Process2");
    // Simulates a Windows without this call: the output is left untouched, so a caller may read it
    // only after true. The attempt is in the record either way.
    if (Registry().machineCallsMissing) return false;
    *nativeMachine = Registry().nativeMachine;
    return true;
}

// Returns 1 for supported, 0 for not supported and -1 when the call itself does not exist, so the
// result cannot be used as a plain yes or no.
int GuestMachineSupported(std::uint16_t machine) {
    host::RecordCall("IsWow64GuestMachineSupported");
    const host::RegistryState& r = Registry();
    if (r.machineCallsMissing) return -1;
    if (machine == kMachineI386) return 1;
    // x64 programs run on an x64 machine, and on Arm64 only when emulation is switched on.
    if (machine == kMachineAmd64)
        return r.nativeMachine == kMachineAmd64 || (r.nativeMachine == kMachineArm64 && r.x64Emulation) ? 1 : 0;
    return machine == r.nativeMachine ? 1 : 0;
}

Text NativeProgramFilesFolder() { return Registry().windowsBits == 64 ? Text("C:\\Program Files") : Text(); }

// The view is chosen only when the root is a predefined key. An opened key carries its view in its
// path, so the access bit has no effect on what is opened below it. The output handle is written
// only on success.
long RegOpenKeyEx(RegistryKey root, const Text& subKey, std::uint32_t options, std::uint32_t access,
                  RegistryKey* key) {
    host::RegistryState& r = Registry();
    // This status also stands for a malformed path, which Join turns into no value.
    long status = host::kErrorFileNotFound;
    std::optional<Text> base;
    if (host::RootName(root)) {
        const bool native = r.windowsBits == 32 || (access & host::kWow64_64Key) != 0;
        base = host::RootPath(root, native ? host::RegistryView::Native : host::RegistryView::Wow32);
        r.keys[*base];  // the predefined keys always exist
    } else if (const auto opened = r.handles.find(root); opened != r.handles.end()) {
        base = opened->second;
    } else {
        status = host::kErrorInvalidHandle;
    }
    if (base) {
        // An empty subkey gives the base itself, so the caller gets a second handle to the same
        // key and must close both.
        const auto path = host::Join(*base, subKey);
        if (path && r.keys.count(*path)) {
            *key = r.nextHandle;
            r.nextHandle += 4;
            r.handles[*key] = *path;
            status = kErrorSuccess;
        }
    }
    host::RecordCall("RegOpenKeyEx(" + host::Hex(root) + ", \"" + subKey + "\", " +
                     std::to_string(options) + ", " + host::Hex(access) + ") = " +
                     std::to_string(status));
    return status;
}

// The size is the room in the buffer on entry and the length of the value on return. A null buffer
// only asks for the length. A value of 10 bytes read into 4 copies nothing, returns 234 and sets
// the size to 10; when the key or value is missing, the size is left alone.
long RegQueryValueEx(RegistryKey key, const Text& valueName, std::uint8_t* data,
                     std::uint32_t* size) {
    const std::uint32_t sizeIn = *size;
    long status = host::kErrorFileNotFound;
    host::KeyData* opened = host::OpenedKey(key);
    if (!opened) {
        status = host::kErrorInvalidHandle;
    } else if (const auto value = opened->values.find(host::Fold(valueName));
               value != opened->values.end()) {
        const auto length = static_cast<std::uint32_t>(value->second.size());
        if (data && sizeIn < length) {
            status = host::kErrorMoreData;
        } else {
            if (data && length) std::memcpy(data, value->second.data(), length);
            status = kErrorSuccess;
        }
        *size = length;
    }
    host::RecordCall("RegQueryValueEx(\"" + valueName + "\", " + (data ? "data" : "null") + ", " +
                     std::to_string(sizeIn) + ") = " + std::to_string(status));
    return status;
}

// Works as RegQueryValueEx does for the value with the empty name, but with a signed size. A
// negative size counts as no room, so it cannot turn into a huge unsigned number.
long RegQueryDefaultValue(RegistryKey key, char* data, std::int32_t* size) {
    const std::int32_t sizeIn = *size;
    std::uint32_t length = sizeIn < 0 ? 0 : static_cast<std::uint32_t>(sizeIn);
    host::KeyData* opened = host::OpenedKey(key);
    long status = host::kErrorInvalidHandle;
    if (opened) {
        const auto value = opened->values.find(Text());
        status = host::kErrorFileNotFound;
        if (value != opened->values.end()) {
            const auto needed = static_cast<std::uint32_t>(value->second.size());
            if (data && length < needed) {
                status = host::kErrorMoreData;
            } else {
                if (data && needed) std::memcpy(data, value->second.data(), needed);
                status = kErrorSuccess;
            }
            *size = static_cast<std::int32_t>(needed);
        }
    }
    host::RecordCall("RegQueryDefaultValue(" + std::to_string(sizeIn) + ") = " + std::to_string(status));
    return status;
}

namespace {

// The key a write addresses: a predefined root in the view the access
// asks for, or an opened key.
std::optional<Text> WriteBase(RegistryKey root, std::uint32_t access) {
    host::RegistryState& r = Registry();
    if (host::RootName(root)) {
        // This is the rule of RegOpenKeyEx too, so a key created with some access is found again
        // when opened with the same access.
        const bool native = r.windowsBits == 32 || (access & host::kWow64_64Key) != 0;
        return host::RootPath(root, native ? host::RegistryView::Native : host::RegistryView::Wow32);
    }
    if (const auto opened = r.handles.find(root); opened != r.handles.end()) return opened->second;
    return std::nullopt;
}

// The shown text is only for the event; the data is what gets stored. An invalid handle does not
// use up an allowed write, and a refused write emits no event but is still recorded.
long SetValue(RegistryKey key, const Text& valueName, Bytes data, const std::string& shown) {
    host::KeyData* opened = host::OpenedKey(key);
    long status = host::kErrorInvalidHandle;
    std::optional<int>& left = Registry().valueWritesLeft;
    if (opened && left && *left == 0) {
        status = host::kErrorAccessDenied;
    } else if (opened) {
        if (left) --*left;
        opened->values[host::Fold(valueName)] = std::move(data);
        status = kErrorSuccess;
        // The handle is known to exist here, because OpenedKey found its data through the same
        // map.
        const auto path = Registry().handles.find(key);
        host::Emit("registry-set", {{"key", host::Utf8(path->second)}, {"name", host::Utf8(valueName)},
                                    {"value", host::Utf8(shown)}});
    }
    host::RecordCall("RegSetValueEx(\"" + valueName + "\") = " + std::to_string(status));
    return status;
}

}  // namespace

long RegCreateKeyEx(RegistryKey root, const Text& subKey, std::uint32_t access, RegistryKey* key) {
    host::RegistryState& r = Registry();
    long status = host::kErrorInvalidHandle;
    const std::optional<Text> base = WriteBase(root, access);
    if (base) {
        const auto path = host::Join(*base, subKey);
        // Only an elevated process may write below HKEY_LOCAL_MACHINE.
        if (!path || subKey.empty()) {
            // Unlike opening, creating needs a subkey name: an empty or malformed one is refused
            // before elevation is looked at.
            status = host::kErrorFileNotFound;
        } else if (base->compare(0, 4, "HKLM") == 0 && !host::ProcessIsElevated()) {
            // The test above compares four characters, so it covers both "HKLM32" and "HKLM64", as
            // well as bases that come from opened keys.
            status = host::kErrorAccessDenied;
        } else {
            // Missing parents are created on the way. A key that exists already is simply opened
            // with its values intact, and the status does not tell the two cases apart.
            Text partial = *base;
            r.keys[partial];
            for (const Text& part : host::KeyComponents(subKey).value_or(std::vector<Text>())) {
                partial += "\\" + host::Fold(part);
                r.keys[partial];
            }
            *key = r.nextHandle;
            r.nextHandle += 4;
            r.handles[*key] = *path;
            status = kErrorSuccess;
        }
    }
    host::RecordCall("RegCreateKeyEx(" + host::Hex(root) + ", \"" + subKey + "\", " + host::Hex(access) +
                     ") = " + std::to_string(status));
    return status;
}

// The terminating zero is stored as part of the data, so "abc" takes 4 bytes and a size query
// returns 4. The event shows the text without it.
long RegSetTextValue(RegistryKey key, const Text& valueName, const Text& value) {
    return SetValue(key, valueName, value + '\0', value);
}

long RegSetDwordValue(RegistryKey key, const Text& valueName, std::uint32_t value) {
    Bytes data(4, '\0');
    // The low byte is stored first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return SetValue(key, valueName, data, "dword:" + std::to_string(value));
}

// Deleting does not count against the limit on value writes. The event is emitted only when a
// value was really removed.
long RegDeleteValue(RegistryKey key, const Text& valueName) {
    host::KeyData* opened = host::OpenedKey(key);
    long status = host::kErrorInvalidHandle;
    if (opened) {
        status = opened->values.erase(host::Fold(valueName)) ? kErrorSuccess : host::kErrorFileNotFound;
        if (status == kErrorSuccess) {
            const auto path = Registry().handles.find(key);
            host::Emit("registry-delete-value", {{"key", host::Utf8(path->second)}, {"name", host::Utf8(valueName)}});
        }
    }
    host::RecordCall("RegDeleteValue(\"" + valueName + "\") = " + std::to_string(status));
    return status;
}

// The view argument is read like an access mask: only the 64-bit bit matters, and only for a
// predefined root. Keys must be deleted from the bottom up, since one with subkeys is refused with
// the same status as a lack of elevation.
long RegDeleteKeyEx(RegistryKey root, const Text& subKey, std::uint32_t view) {
    host::RegistryState& r = Registry();
    long status = host::kErrorFileNotFound;
    const std::optional<Text> base = WriteBase(root, view);
    const auto path = base ? host::Join(*base, subKey) : std::nullopt;
    if (path && !subKey.empty() && r.keys.count(*path)) {
        bool hasSubKeys = false;
        for (const auto& entry : r.keys)
            hasSubKeys = hasSubKeys || entry.first.compare(0, path->size() + 1, *path + "\\") == 0;
        if (hasSubKeys) {
            status = host::kErrorAccessDenied;
        } else if (base->compare(0, 4, "HKLM") == 0 && !host::ProcessIsElevated()) {
            status = host::kErrorAccessDenied;
        } else {
            // The key's values go with it. Its parents stay, and so do handles to it, which must
            // still be closed.
            r.keys.erase(*path);
            status = kErrorSuccess;
            host::Emit("registry-delete", {{"key", host::Utf8(*path)}});
        }
    }
    host::RecordCall("RegDeleteKeyEx(" + host::Hex(root) + ", \"" + subKey + "\", " + host::Hex(view) +
                     ") = " + std::to_string(status));
    return status;
}

// Releases the handle, not the key. Closing twice, or closing a predefined root, gives an invalid
// handle status, because only opened keys are in the map.
long RegCloseKey(RegistryKey key) {
    const bool known = Registry().handles.erase(key) > 0;
    host::RecordCall("RegCloseKey");
    return known ? kErrorSuccess : host::kErrorInvalidHandle;
}

int DisableFsRedirection(void** oldValue) {
    // Only a 32-bit process on 64-bit Windows has redirection to switch off.
    const int result = Registry().windowsBits == 64 && !Registry().redirectionFails ? 1 : 0;
    // The caller hands this value back to RevertFsRedirection, which records what it gets, so a
    // correct round trip shows as 0x5a5a. On failure the output is not written.
    if (result) *oldValue = reinterpret_cast<void*>(0x5a5a);
    host::RecordCall("DisableFsRedirection = " + std::to_string(result));
    return result;
}

int RevertFsRedirection(void* oldValue) {
    host::RecordCall("RevertFsRedirection(" + host::Hex(reinterpret_cast<std::uintptr_t>(oldValue)) + ")");
    return 1;
}

// The result is 1 even for a bad key; only the record tells. A predefined root counts as bad here,
// because only opened handles are looked up.
int DisableRegistryReflection(RegistryKey key) {
    host::RecordCall(std::string("DisableRegistryReflection") + (host::OpenedKey(key) ? "" : " (bad key)"));
    return 1;
}

int EnableRegistryReflection(RegistryKey key) {
    host::RecordCall(std::string("EnableRegistryReflection") + (host::OpenedKey(key) ? "" : " (bad key)"));
    return 1;
}

}  // namespace zipsetup::platform
