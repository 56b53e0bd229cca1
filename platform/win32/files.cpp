// Files and directories.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <restartmanager.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "platform/codepage.h"
#include "platform/long_paths.h"
#include "platform/platform.h"
#include "platform/private_folder.h"

namespace zipsetup::platform {

using win32::GbkToWide;

namespace {

// A path for a file-system call: past the old limit in the extended form.
std::wstring FileSystemPath(const Text& path) { return GbkToWide(ExtendedLengthPath(path)); }

}  // namespace
using win32::WideToGbk;

namespace {

// The opaque pointer is the Windows HANDLE itself under another type, so nothing is allocated for
// it and it must never be dereferenced. CreateForWriting makes the opposite cast.
HANDLE ToHandle(WriteFileHandle* file) { return reinterpret_cast<HANDLE>(file); }

// Splits the 64-bit count into the two halves Windows wants: 0x01D0000080000000 gives high
// 0x01D00000 and low 0x80000000. DosDateTimeToFileTime below joins them the other way.
FILETIME ToFileTime(std::uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

// One WriteFile moves at most this much, so sizes beyond a DWORD are written
// in several calls.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

// Taken when a creation or write fails, before any other call can change
// the thread's last error.
DWORD lastFileError = 0;

}  // namespace

// Successful calls do not reset the code, so it keeps describing an older failure until
// ClearLastFileError is called.
std::uint32_t LastFileError() { return lastFileError; }
void ClearLastFileError() { lastFileError = 0; }

bool FileExists(const Text& path) {
    if (path.empty()) return false;
    WIN32_FIND_DATAW found;
    const std::wstring widePath = FileSystemPath(path);
    HANDLE search = FindFirstFileW(widePath.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool CreateDirectory(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    return ::CreateDirectoryW(widePath.c_str(), nullptr) != FALSE;
}

bool CreatePrivateDirectory(const Text& path) {
    const Text sddl = PrivateFolderSecurity(win32::ProcessUserSid());
    if (sddl.empty()) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(GbkToWide(sddl).c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const std::wstring widePath = FileSystemPath(path);
    const bool created = ::CreateDirectoryW(widePath.c_str(), &attributes) != FALSE;
    LocalFree(descriptor);
    return created;
}

bool SetFileAttributes(const Text& path, std::uint32_t attributes) {
    const std::wstring widePath = FileSystemPath(path);
    return ::SetFileAttributesW(widePath.c_str(), attributes) != FALSE;
}

bool DeleteFile(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    return ::DeleteFileW(widePath.c_str()) != FALSE;
}

bool RemoveDirectory(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    return ::RemoveDirectoryW(widePath.c_str()) != FALSE;
}

bool CopyFile(const Text& from, const Text& to) {
    const std::wstring wideFrom = FileSystemPath(from);
    const std::wstring wideTo = FileSystemPath(to);
    return ::CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE) != FALSE;
}

bool MoveFile(const Text& from, const Text& to) {
    const std::wstring wideFrom = FileSystemPath(from);
    const std::wstring wideTo = FileSystemPath(to);
    return ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0) != FALSE;
}

std::uint32_t FileAttributes(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    return ::GetFileAttributesW(widePath.c_str());
}

bool ListDirectory(const Text& folder, std::vector<DirectoryEntry>* entries) {
    entries->clear();
    WIN32_FIND_DATAW found;
    const std::wstring pattern = FileSystemPath(folder + "\\*");
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        DirectoryEntry entry;
        entry.name = WideToGbk(found.cFileName, name.size());
        // A name GBK cannot hold goes by its short alias: the same entry.
        if (HoldsUnrepresentable(entry.name)) {
            const Text path = win32::PathToGbk(GbkToWide(folder + "\\") + name);
            const std::int64_t last = ReverseFindText(path, "\\");
            if (last > 0) entry.name = path.substr(static_cast<std::size_t>(last));
        }
        entry.isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.isFolder = !entry.isLink && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries->push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
}

bool DeleteFileAtRestart(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    return ::MoveFileExW(widePath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

Text TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return Text();
    return win32::PathToGbk(std::wstring(buffer, length));
}

bool FileInUse(const Text& path) {
    const std::wstring widePath = FileSystemPath(path);
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {

// The Restart Manager's calls, from System32 only: rstrtmgr.dll is no known
// library, and a static import would be looked for beside the installer
// first.
struct RestartManager {
    using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
    using EndSession = DWORD(WINAPI*)(DWORD);
    // Members are initialised in declaration order, so `module` must stay ahead of the four
    // pointers, whose initialisers look their functions up in it.
    HMODULE module = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    StartSession startSession = Function<StartSession>("RmStartSession");
    RegisterResources registerResources = Function<RegisterResources>("RmRegisterResources");
    GetList getList = Function<GetList>("RmGetList");
    EndSession endSession = Function<EndSession>("RmEndSession");

    template <typename F>
    F Function(const char* name) const {
        return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
    // A session needs all four calls, so a single missing one rules out the whole set.
    bool Usable() const { return startSession && registerResources && getList && endSession; }
    // Unloading the library leaves the four pointers invalid, so the object has to outlive the
    // session it started.
    ~RestartManager() {
        if (module) FreeLibrary(module);
    }
};

}  // namespace

// Opens a session, registers the paths, asks who uses them and closes the session. A failure at
// any step gives an empty list, which therefore does not prove that the files are free.
std::vector<Text> ProgramsUsingFiles(const std::vector<Text>& paths) {
    std::vector<Text> programs;
    RestartManager rm;
    if (!rm.Usable() || paths.empty()) return programs;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (rm.startSession(&session, 0, key) != ERROR_SUCCESS) return programs;
    std::vector<std::wstring> widePaths;
    for (const Text& path : paths) widePaths.push_back(GbkToWide(path));
    // These pointers refer into the strings of `widePaths`, so they are collected only after that
    // vector is complete; growing it later could move the strings.
    std::vector<LPCWSTR> names;
    for (const std::wstring& path : widePaths) names.push_back(path.c_str());
    std::vector<RM_PROCESS_INFO> found(16);
    UINT needed = 0;
    // Passed in as the room in `found`, and returned as the number of entries filled.
    UINT count = static_cast<UINT>(found.size());
    DWORD reasons = 0;
    if (rm.registerResources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) ==
        ERROR_SUCCESS) {
        DWORD result = rm.getList(session, &needed, &count, found.data(), &reasons);
        // With 20 users and room for 16, `needed` comes back as 20 and the second call gets room
        // for 20. If the list has outgrown that by then, the result stays an error and no names
        // are reported.
        if (result == ERROR_MORE_DATA) {
            found.resize(needed);
            count = needed;
            result = rm.getList(session, &needed, &count, found.data(), &reasons);
        }
        if (result == ERROR_SUCCESS) {
            for (UINT i = 0; i < count && i < found.size(); ++i) {
                const Text name = WideToGbk(std::wstring(found[i].strAppName));
                // One program may run as several processes; its name is kept once, at its first
                // place.
                if (!name.empty() && std::find(programs.begin(), programs.end(), name) == programs.end())
                    programs.push_back(name);
            }
        }
    }
    // Reached whether or not registering and listing succeeded, so a started session is always
    // ended.
    rm.endSession(session);
    return programs;
}

Text FullPathName(const Text& path) {
    if (path.empty()) return Text();
    // The plain form: GetFullPathNameW resolves it at any length, and would
    // keep the extended form's prefix in what it returns.
    const std::wstring widePath = GbkToWide(path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(widePath.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return Text();
        if (length < buffer.size()) return win32::PathToGbk(std::wstring(buffer.data(), length));
        buffer.assign(length, L'\0');
    }
}

namespace {

// CreateFileA(path, GENERIC_WRITE, share, NULL, CREATE_ALWAYS, attributes,
// NULL); the error of a failure goes to `error`.
WriteFileHandle* CreateForWriting(const Text& path, DWORD share, DWORD attributes, DWORD* error) {
    if (path.empty()) return nullptr;
    const std::wstring widePath = FileSystemPath(path);
    // Never written through a link at the last component: one there is
    // refused, and one made meanwhile is opened itself, not followed.
    const DWORD existing = GetFileAttributesW(widePath.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        *error = GetLastError();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (GetFileInformationByHandle(file, &opened) && (opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return reinterpret_cast<WriteFileHandle*>(file);
}

}  // namespace

WriteFileHandle* CreateFileForWriting(const Text& path, std::uint32_t attributes) {
    return CreateForWriting(path, 0, attributes, &lastFileError);
}

// A log file that cannot be created is the caller's to report; it is not
// an installation's file error.
WriteFileHandle* CreateLogFile(const Text& path) {
    DWORD ignored = 0;
    return CreateForWriting(path, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, &ignored);
}

// Writes the block in pieces: 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB. Zero bytes succeed
// without a call. After a failure, the pieces already written remain in the file.
bool WriteToFile(WriteFileHandle* file, const void* data, std::size_t size) {
    if (file == nullptr) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
        DWORD written = 0;
        if (!WriteFile(ToHandle(file), bytes, chunk, &written, nullptr)) {
            lastFileError = GetLastError();
            return false;
        }
        // A short write counts as success for WriteFile and leaves no error code, so the disk-full
        // code is recorded in its place.
        if (written != chunk) {
            lastFileError = kErrorDiskFull;
            return false;
        }
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

// A name such as NUL can be opened for writing too, but leads to a device; this tells such a
// handle from a real file.
bool IsDiskFile(WriteFileHandle* file) {
    return file != nullptr && GetFileType(ToHandle(file)) == FILE_TYPE_DISK;
}

bool SetFileTimes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                  std::uint64_t lastWrite) {
    if (file == nullptr) return false;
    const FILETIME created = ToFileTime(creation);
    const FILETIME accessed = ToFileTime(lastAccess);
    const FILETIME written = ToFileTime(lastWrite);
    return SetFileTime(ToHandle(file), &created, &accessed, &written) != FALSE;
}

bool SetFileTimesAndAttributes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                               std::uint64_t lastWrite, std::uint32_t attributes) {
    if (file == nullptr) return false;
    FILE_BASIC_INFO info{};
    info.CreationTime.QuadPart = static_cast<LONGLONG>(creation);
    info.LastAccessTime.QuadPart = static_cast<LONGLONG>(lastAccess);
    info.LastWriteTime.QuadPart = static_cast<LONGLONG>(lastWrite);
    info.FileAttributes = attributes;
    return SetFileInformationByHandle(ToHandle(file), FileBasicInfo, &info, sizeof info) != FALSE;
}

void CloseFile(WriteFileHandle* file) {
    if (file != nullptr) CloseHandle(ToHandle(file));
}

// The date and time are converted as they stand, with no time zone applied. A date of 0x0021 is
// 1980-01-01; a date of 0 has no month or day and fails, leaving `fileTime` untouched.
bool DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime, std::uint64_t* fileTime) {
    FILETIME time;
    if (!::DosDateTimeToFileTime(dosDate, dosTime, &time)) return false;
    *fileTime = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return true;
}

std::FILE* OpenFileForReading(const Text& path) {
    if (path.empty()) return nullptr;
    const std::wstring widePath = FileSystemPath(path);
    return _wfopen(widePath.c_str(), L"rb");
}

// `long` has 32 bits on Windows, so plain fseek could not reach offsets past 2 GiB. Returns 0 on
// success.
int SeekFile(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin);
}

// Gives -1 on failure.
std::int64_t TellFile(std::FILE* file) { return _ftelli64(file); }

}  // namespace zipsetup::platform
