// Process start-up and end: hardening, COM, the module path, the working
// directory, the embedded package, message boxes and ExitProcess.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <ole2.h>
#include <sddl.h>

#include <cstring>
#include <vector>

#include "package/pe_sections.h"
#include "platform/codepage.h"
#include "platform/platform.h"

namespace zipsetup::platform {

using win32::GbkToWide;
using win32::WideToGbk;

namespace {

// The first page of a loaded image is always mapped; the DOS and NT headers
// are only read when they lie inside it.
constexpr std::size_t kFirstPageSize = 4096;

// SizeOfImage from the loaded module's own headers; 0 when they are unsound.
std::size_t LoadedImageSize(const std::uint8_t* base) {
    if (base == nullptr) return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, base, sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return 0;
    const auto ntOffset = static_cast<std::size_t>(dos.e_lfanew);
    if (ntOffset > kFirstPageSize || kFirstPageSize - ntOffset < sizeof(IMAGE_NT_HEADERS)) return 0;
    IMAGE_NT_HEADERS nt;
    std::memcpy(&nt, base + ntOffset, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
        return 0;
    }
    return nt.OptionalHeader.SizeOfImage;
}

}  // namespace

void HardenProcess() {
    // Libraries loaded from now on come from System32 only, never from the
    // folder the installer was downloaded to. Looked up by name because
    // Windows 7 has the call only with an update installed.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDirectories != nullptr) {
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        // Without it, at least take the current directory out of the search.
        SetDllDirectoryW(L"");
    }
    // The redirection guard (Windows 10 22H2 and 11): junctions and links
    // that a user without the process's rights made are not followed. Where
    // Windows lacks it the installation's own checks for links hold alone.
    using SetMitigationFn = BOOL(WINAPI*)(int, PVOID, SIZE_T);
    auto setMitigation = reinterpret_cast<SetMitigationFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetProcessMitigationPolicy")));
    constexpr int kRedirectionTrustPolicy = 16;   // ProcessRedirectionTrustPolicy
    DWORD enforceRedirectionTrust = 1;            // EnforceRedirectionTrust
    if (setMitigation != nullptr)
        setMitigation(kRedirectionTrustPolicy, &enforceRedirectionTrust, sizeof enforceRedirectionTrust);
}

void InitializeCom() { OleInitialize(nullptr); }

void UninitializeCom() { OleUninitialize(); }

Text ModuleFileName() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0) return Text();
    // A path longer than the buffer comes back cut off, as with the 260-byte
    // buffer the installer has always used.
    const DWORD kept = length < MAX_PATH ? length : MAX_PATH - 1;
    buffer[kept] = L'\0';
    // Started by its short name (C:\PROGRA~1\...), the program still knows
    // the folder by the name its record holds.
    wchar_t longName[MAX_PATH];
    const DWORD longLength = GetLongPathNameW(buffer, longName, MAX_PATH);
    if (longLength > 0 && longLength < MAX_PATH) return win32::PathToGbk(std::wstring(longName, longLength));
    return win32::PathToGbk(std::wstring(buffer, kept));
}

bool SetCurrentDirectory(const Text& directory) {
    const std::wstring wide = GbkToWide(directory);
    return ::SetCurrentDirectoryW(wide.c_str()) != FALSE;
}

namespace {

// Where /D='s folder begins (after "/D=" or "-D=", any letter case, at the
// start of an argument); npos when the line has none.
std::size_t DirectorySwitchValue(const std::wstring& line) {
    for (std::size_t at = 1; at + 3 <= line.size(); ++at) {
        const wchar_t before = line[at - 1];
        if (before != L' ' && before != L'\t' && before != L'"') continue;
        if ((line[at] == L'/' || line[at] == L'-') && (line[at + 1] == L'D' || line[at + 1] == L'd') &&
            line[at + 2] == L'=')
            return at + 3;
    }
    return std::wstring::npos;
}

}  // namespace

Text CommandLine() {
    const std::wstring line = GetCommandLineW();
    const Text whole = WideToGbk(line);
    if (!HoldsUnrepresentable(whole)) return whole;
    // /D= takes the rest of the line: a folder that is there comes by the
    // short names of what GBK cannot hold, as every path Windows gives.
    const std::size_t at = DirectorySwitchValue(line);
    if (at == std::wstring::npos) return whole;
    std::wstring folder = line.substr(at);
    const bool closingQuote = !folder.empty() && folder.back() == L'"';
    if (closingQuote) folder.pop_back();
    const bool openingQuote = !folder.empty() && folder.front() == L'"';
    if (openingQuote) folder.erase(0, 1);
    return WideToGbk(line.substr(0, at)) + (openingQuote ? "\"" : "") + win32::PathToGbk(folder) +
           (closingQuote ? "\"" : "");
}

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool RunsAsLocalSystem() { return win32::ProcessUserSid() == "S-1-5-18"; }

namespace {

// A new mutex under `name`; false when it existed already or cannot be made.
// Held until the process ends: the system closes it then.
bool CreateNewMutex(const std::wstring& name, SECURITY_ATTRIBUTES* attributes) {
    HANDLE mutex = CreateMutexW(attributes, FALSE, name.c_str());
    if (mutex == nullptr) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    return true;
}

constexpr wchar_t kMachineNamespace[] = L"zipsetup-machine";
constexpr wchar_t kGlobalPrefix[] = L"Global\\";
// Only SYSTEM and the Administrators may open the namespace and its locks.
constexpr wchar_t kAdministratorsOnly[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

bool RunsWithAdministratorsGroup() {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
}

// The private namespace bound to the Administrators group, made or opened
// once and kept open: only a process holding that group (elevated, or
// SYSTEM) can create it, and only SYSTEM and the Administrators can open
// it, so nobody without rights can put an object into it first. Null when
// the calls are missing or refuse. Looked up by name, as Windows before
// Vista lacks them.
HANDLE MachineNamespace(SECURITY_ATTRIBUTES* attributes) {
    static HANDLE opened = nullptr;
    if (opened) return opened;
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    using CreateBoundaryFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSidFn = BOOL(WINAPI*)(HANDLE*, PSID);
    using CreateNamespaceFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    using OpenNamespaceFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
    using DeleteBoundaryFn = VOID(WINAPI*)(HANDLE);
    auto look = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(kernel32, name)); };
    const auto createBoundary = reinterpret_cast<CreateBoundaryFn>(look("CreateBoundaryDescriptorW"));
    const auto addSid = reinterpret_cast<AddSidFn>(look("AddSIDToBoundaryDescriptor"));
    const auto createNamespace = reinterpret_cast<CreateNamespaceFn>(look("CreatePrivateNamespaceW"));
    const auto openNamespace = reinterpret_cast<OpenNamespaceFn>(look("OpenPrivateNamespaceW"));
    const auto deleteBoundary = reinterpret_cast<DeleteBoundaryFn>(look("DeleteBoundaryDescriptor"));
    if (!createBoundary || !addSid || !createNamespace || !openNamespace || !deleteBoundary) return nullptr;
    HANDLE boundary = createBoundary(kMachineNamespace, 0);
    if (!boundary) return nullptr;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) && addSid(&boundary, sid)) {
        opened = createNamespace(attributes, boundary, kMachineNamespace);
        if (!opened && GetLastError() == ERROR_ALREADY_EXISTS) opened = openNamespace(boundary, kMachineNamespace);
    }
    deleteBoundary(boundary);
    return opened;
}

// A machine-wide lock for a run with the Administrators group: in the
// private namespace, which nobody without rights can reach. The plain
// global name is taken as well where it is free, so that a run without
// rights started meanwhile finds the software busy; one taken already
// (perhaps only to block) is left alone. False when the namespace cannot
// be had: the caller then uses the global name.
bool AcquireProtectedLock(const std::wstring& lockName, bool* held) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnly, SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr))
        return false;
    const bool reached = MachineNamespace(&attributes) != nullptr;
    if (reached) {
        *held = CreateNewMutex(std::wstring(kMachineNamespace) + L"\\" + lockName, &attributes);
        if (*held) CreateNewMutex(kGlobalPrefix + lockName, &attributes);
    }
    LocalFree(attributes.lpSecurityDescriptor);
    return reached;
}

}  // namespace

bool AcquireRunLock(const Text& name) {
    const std::wstring wideName = GbkToWide(name);
    const std::wstring global = kGlobalPrefix;
    if (wideName.compare(0, global.size(), global) == 0 && RunsWithAdministratorsGroup()) {
        bool held = false;
        if (AcquireProtectedLock(wideName.substr(global.size()), &held)) return held;
    }
    return CreateNewMutex(wideName, nullptr);
}

namespace win32 {

Text ProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Text();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    Text sid;
    wchar_t* text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = WideToGbk(std::wstring(text));
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

}  // namespace win32

LocalTime LocalTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    return time;
}

ByteSpan EmbeddedPackage() {
    // The package is read in place from the loaded image, never from the
    // executable file; every header value is checked against SizeOfImage.
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
    const std::size_t imageSize = LoadedImageSize(base);
    if (imageSize == 0) return ByteSpan();
    return FindSectionInLoadedImage(base, imageSize, kPackageSectionName);
}

int ShowMessageBox(const Text& text, const Text& title, std::uint32_t style) {
    const std::wstring wideText = GbkToWide(text);
    const std::wstring wideTitle = GbkToWide(title);
    return MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), style);
}

bool ReadOwnExecutable(std::uint64_t offset, std::size_t count, Bytes* bytes) {
    bytes->clear();
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    // Others may read the file too; the loader itself holds it open.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    bool read = SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
    bytes->resize(count);
    std::size_t done = 0;
    while (read && done < count) {
        const DWORD chunk = static_cast<DWORD>(count - done < (1u << 20) ? count - done : (1u << 20));
        DWORD got = 0;
        read = ReadFile(file, &(*bytes)[done], chunk, &got, nullptr) != FALSE;
        if (got == 0) break;
        done += got;
    }
    CloseHandle(file);
    bytes->resize(done);
    return read;
}

void ExitProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

void FatalError(const Text& message) {
    // Memory may be exhausted: convert into a fixed buffer, no allocation.
    wchar_t text[1024];
    int length = 0;
    if (!message.empty()) {
        const int count = message.size() < 1000 ? static_cast<int>(message.size()) : 1000;
        length = MultiByteToWideChar(win32::kGbkCodePage, 0, message.data(), count, text, 1023);
        if (length < 0) length = 0;
    }
    text[length] = L'\0';
    // A null title makes the system's own word for "Error" the caption.
    MessageBoxW(nullptr, text, nullptr, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ::ExitProcess(0xFFFFFFFFu);
}

}  // namespace zipsetup::platform
