// Checks of the Windows platform layer against the real system calls, run
// under Wine (or on Windows). Each check prints "ok - name" or
// "FAIL - name: detail"; the exit code is 1 when any check failed.
//
//   zipsetup-win32-layer-check            all checks
//   zipsetup-win32-layer-check --wait     (child used by the process checks)
//   zipsetup-win32-layer-check --cwd F    (child: writes its current directory to F)
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/gbk_texts.h"
#include "platform/codepage.h"
#include "platform/long_paths.h"
#include "platform/platform.h"
#include "platform/window_layout.h"

namespace {

using namespace zipsetup;
namespace platform = zipsetup::platform;

// Check alone raises this count. main reads it after the last check for the summary line and the
// exit code.
int failures = 0;

// A failed check is only counted and the run goes on, so a caller that can't continue without the
// result has to return by itself. The caller builds the detail text before the call, even when the
// check passes, so its expression has to be valid in both cases; it is printed only on failure.
void Check(bool ok, const std::string& name, const std::string& detail = std::string()) {
    if (ok) {
        std::printf("ok - %s\n", name.c_str());
    } else {
        ++failures;
        std::printf("FAIL - %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    // stdout is block-buffered when it goes to a file or pipe. Flushing here keeps the lines
    // printed so far if a later check crashes or hangs.
    std::fflush(stdout);
}

// GBK from a UTF-8 literal; the code page checks come first and cover this.
Text Gbk(const char* utf8) {
    Text gbk;
    // The result is dropped, so only literals that GBK can hold belong in calls to this helper.
    Utf8ToGbk(utf8, &gbk);
    return gbk;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char piece[4];
    // The loop variable is unsigned on purpose. As a signed char, 0xD6 would widen to ffffffd6 and
    // be cut to "fff" in the four-byte buffer; unsigned, it gives "d6" and the terminator.
    for (unsigned char c : bytes) {
        std::snprintf(piece, sizeof piece, "%02x", c);
        out += piece;
    }
    return out;
}

std::string Number(long long value) { return std::to_string(value); }

std::string RectText(const Rect& r) {
    // Written as left,top and then width x height, so {107, 224, 507, 308} reads "107,224 400x84".
    return Number(r.left) + "," + Number(r.top) + " " + Number(r.Width()) + "x" +
           Number(r.Height());
}

// ------------------------------------------------------------ code page

void CheckCodePage() {
    // The whole table gives a single line of output: the loop stops at the first text that
    // differs, and its name becomes the detail.
    bool allMatch = true;
    std::string mismatch;
    for (const texts::GbkText& t : texts::kAllTexts) {
        const std::string gbk(t.gbk, t.size);
        std::string back;
        // Both directions are needed: the stored GBK has to decode to the stored UTF-8, and that
        // UTF-8 has to encode to the very same bytes. The second call fills back before the last
        // comparison reads it.
        if (GbkToUtf8(gbk) != t.utf8 || !Utf8ToGbk(t.utf8, &back) || back != gbk) {
            allMatch = false;
            mismatch = t.name;
            break;
        }
    }
    Check(allMatch, "every text of the installer converts both ways with code page 936", mismatch);

    std::string gbk;
    Check(Utf8ToGbk(u8"中文", &gbk) && gbk == "\xD6\xD0\xCE\xC4", "UTF-8 to GBK", Hex(gbk));

    std::string bad;
    // The third argument receives the refused character in UTF-8. This one takes two UTF-16 units,
    // so the check also shows that it is reported whole, as its four UTF-8 bytes, and not as half
    // a pair.
    Check(!Utf8ToGbk(u8"a\U0001F600b", &gbk, &bad) && bad == u8"\U0001F600",
          "a character outside GBK is refused and named", Hex(bad));
    bad.clear();
    // Windows would write a best-fit "A" for this letter without the flag.
    Check(!Utf8ToGbk(u8"x\u0100", &gbk, &bad) && bad == u8"\u0100",
          "no best-fit substitute is accepted", Hex(bad));
    bad.clear();
    // 0xC3 opens a two-byte UTF-8 sequence, but the string ends there. The lone byte itself is
    // what has to be reported.
    Check(!Utf8ToGbk("ab\xC3", &gbk, &bad) && bad == "\xC3", "invalid UTF-8 is refused and named",
          Hex(bad));
    // The literal is split because a hex escape takes as many hex digits as follow: "\xFFb" would
    // be one escape and not the byte 0xFF followed by the letter b.
    Check(GbkToUtf8("a\xFF" "b") == u8"a\uFFFDb", "an invalid GBK byte becomes U+FFFD",
          Hex(GbkToUtf8("a\xFF" "b")));
    // D6 D0 is one whole character; the last D6 is a lead byte with no second byte, so exactly one
    // U+FFFD has to follow the character.
    Check(GbkToUtf8("\xD6\xD0\xD6") == u8"中\uFFFD", "a cut-off GBK character becomes U+FFFD",
          Hex(GbkToUtf8("\xD6\xD0\xD6")));

    // Later checks use GbkToWide and WideToGbk to build paths and expected values, so both are
    // compared here with a spelled-out UTF-16 string first.
    const std::wstring wide = platform::win32::GbkToWide(texts::kCaptionAccept);
    Check(wide == L"\x63A5 \x53D7", "GBK to the wide functions' UTF-16");
    Check(platform::win32::WideToGbk(wide) == texts::kCaptionAccept, "UTF-16 back to GBK");
}

// ------------------------------------------------------------ process

std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The check program carries a package section of its own, so that the
// header walk over the loaded image can be seen to find it.
__attribute__((section(".zspkg"), used)) const char kOwnPackage[] =
    "<section content placed by the linker>";

// HardenProcess ran first thing in main: a library in the program's own
// folder is no longer found by its bare name, though it loads by full path.
void CheckHardening() {
    std::wstring folder = OwnPath();
    // Keeps everything up to and including the last backslash: "C:\t\check.exe" becomes "C:\t\",
    // to which the library's name can be added directly.
    folder.resize(folder.rfind(L'\\') + 1);
    const std::wstring fullPath = folder + L"zipsetup-planted-library.dll";
    // The bare name has to be tried before the full path. Once a library is loaded, Windows finds
    // it again by its base name without searching any folder, so the other order would make this
    // check fail.
    HMODULE byName = LoadLibraryW(L"zipsetup-planted-library.dll");
    Check(byName == nullptr, "a library beside the program is not loaded by its bare name");
    if (byName != nullptr) FreeLibrary(byName);
    HMODULE byPath = LoadLibraryW(fullPath.c_str());
    // This also proves that the library file is really there, so the failed load above comes from
    // the search rule and not from a missing file. Looking up the export shows that it is the
    // expected library.
    Check(byPath != nullptr && GetProcAddress(byPath, "PlantedLibraryMarker") != nullptr,
          "the same library loads by its full path");
    if (byPath != nullptr) FreeLibrary(byPath);
}

void CheckProcess() {
    const ByteSpan package = platform::EmbeddedPackage();
    Check(package.data == reinterpret_cast<const std::uint8_t*>(kOwnPackage) &&
              package.size >= sizeof kOwnPackage && package.size < sizeof kOwnPackage + 64,
          "the package section is found in the loaded image",
          "size " + Number(static_cast<long long>(package.size)));

    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const Text module = platform::ModuleFileName();
    Check(!module.empty() && module == platform::win32::WideToGbk(path, length),
          "ModuleFileName is the executable's path in GBK", GbkToUtf8(module));

    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"\x76EE\x5F55\x5207\x6362";  // 目录切换
    CreateDirectoryW(folder.c_str(), nullptr);
    const bool changed = platform::SetCurrentDirectory(platform::win32::WideToGbk(folder));
    wchar_t now[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, now);
    Check(changed && lstrcmpiW(now, folder.c_str()) == 0,
          "SetCurrentDirectory with a Chinese folder name");
    SetCurrentDirectoryW(before);
    RemoveDirectoryW(folder.c_str());

    std::uint8_t info[48];
    std::memset(info, 0xAB, sizeof info);
    platform::GetNativeSystemInfo(*reinterpret_cast<std::uint8_t(*)[44]>(info));
    SYSTEM_INFO system;
    ::GetNativeSystemInfo(&system);
    const unsigned architecture = info[0] | (info[1] << 8);
    Check(architecture == system.wProcessorArchitecture && info[44] == 0xAB && info[47] == 0xAB,
          "GetNativeSystemInfo fills 44 bytes and no more",
          "architecture " + Number(architecture));

    // The machine Windows runs, told truly: the same as GetNativeSystemInfo
    // on x86 and x64 Windows (ARM64 is the case where they differ).
    std::uint16_t machine = 0;
    if (platform::NativeMachineOfWindows(&machine)) {
        const std::uint16_t expected = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64
                                           ? platform::kMachineAmd64
                                           : platform::kMachineI386;
        Check(machine == expected, "IsWow64Process2 names the machine Windows runs", Number(machine));
        Check(platform::GuestMachineSupported(platform::kMachineI386) != 0, "x86 code runs on it");
    }
    const Text native = platform::NativeProgramFilesFolder();
    Check(system.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64 || GbkToUtf8(native) == u8"C:\\Program Files",
          "the native Program Files", GbkToUtf8(native));
}

// ------------------------------------------------------------ registry

void CheckRegistry() {
    // The test values are written with the wide registry functions themselves, so the layer's GBK
    // reading is measured against data that it had no part in making.
    const wchar_t* keyPath = L"Software\\ZipSetupLayerCheck\\\x952E";  // 键
    HKEY created = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                    nullptr);
    const wchar_t uninstall[] = L"C:\\\x7A0B\x5E8F\\\x5378\x8F7D.exe";  // C:\程序\卸载.exe
    // REG_SZ sizes are in bytes and include the terminator, which sizeof of the array gives
    // directly.
    RegSetValueExW(created, L"\x540D\x79F0", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall),
                   sizeof uninstall);  // 名称
    const BYTE binary[] = {1, 0, 2};
    RegSetValueExW(created, L"bin", 0, REG_BINARY, binary, sizeof binary);
    const wchar_t defaultValue[] = L"\x9ED8\x8BA4";  // 默认
    RegSetValueExW(created, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(defaultValue),
                   sizeof defaultValue);
    RegCloseKey(created);

    platform::RegistryKey key = 0;
    const long opened = platform::RegOpenKeyEx(
        reinterpret_cast<platform::RegistryKey>(HKEY_CURRENT_USER),
        Gbk(u8"Software\\ZipSetupLayerCheck\\键"), 0, KEY_READ, &key);
    Check(opened == platform::kErrorSuccess && key != 0, "a key with a Chinese name opens",
          Number(opened));
    // The reads below need an open key, so nothing more can be checked without one.
    if (opened != platform::kErrorSuccess) return;

    // The size expected is that of the converted text, not of the stored one. The path is 12
    // UTF-16 units, 26 bytes with the terminator; in GBK its four Chinese characters take two
    // bytes each and the other eight one, so 17 bytes with the terminator.
    const Text expected = Gbk(u8"C:\\程序\\卸载.exe") + std::string(1, '\0');
    std::uint32_t size = 0;
    // With no buffer the call only reports the size needed, which sizes the buffer below.
    long result = platform::RegQueryValueEx(key, Gbk(u8"名称"), nullptr, &size);
    Check(result == 0 && size == expected.size(), "string value size is its GBK size",
          Number(size));
    // Eight spare bytes make the buffer 25 long for the 17-byte string, so the reported size must
    // shrink from 25 to 17. The same buffer serves the later reads, which pass at most 16.
    std::vector<std::uint8_t> data(size + 8, 0x55);
    size = static_cast<std::uint32_t>(data.size());
    result = platform::RegQueryValueEx(key, Gbk(u8"名称"), data.data(), &size);
    Check(result == 0 && size == expected.size() &&
              std::memcmp(data.data(), expected.data(), expected.size()) == 0,
          "string value data is GBK", Hex(std::string(data.begin(), data.begin() + size)));
    // The size goes in as the room available and comes out as the size used or needed, so it is
    // set again before each read. Here 3 goes in, and 17 has to come back together with the error.
    size = 3;
    result = platform::RegQueryValueEx(key, Gbk(u8"名称"), data.data(), &size);
    Check(result == ERROR_MORE_DATA && size == expected.size(), "a short buffer is refused",
          Number(result));

    size = 16;
    result = platform::RegQueryValueEx(key, "bin", data.data(), &size);
    Check(result == 0 && size == 3 && data[0] == 1 && data[1] == 0 && data[2] == 2,
          "binary data passes unchanged");
    size = 16;
    result = platform::RegQueryValueEx(key, "missing", data.data(), &size);
    Check(result == ERROR_FILE_NOT_FOUND, "a missing value", Number(result));

    const Text expectedDefault = Gbk(u8"默认");
    size = 16;
    result = platform::RegQueryValueEx(key, Text(), data.data(), &size);
    // The two characters take four GBK bytes, so the size is 5 with the terminator. The comparison
    // covers the four text bytes.
    Check(result == 0 && size == expectedDefault.size() + 1 &&
              std::memcmp(data.data(), expectedDefault.data(), expectedDefault.size()) == 0,
          "an empty value name reads the default value");
    char text[260];
    std::int32_t textSize = sizeof text;
    result = platform::RegQueryDefaultValue(key, text, &textSize);
    Check(result == 0 && textSize == static_cast<std::int32_t>(expectedDefault.size() + 1) &&
              Text(text) == expectedDefault,
          "RegQueryDefaultValue gives the unnamed value in GBK", Number(result));
    platform::RegCloseKey(key);

    // The value that the first call stores in old is what the second needs to restore the earlier
    // state. The two stay next to each other so that no other file or registry access runs with
    // redirection off.
    void* old = reinterpret_cast<void*>(1);
    const int disabled = platform::DisableFsRedirection(&old);
    const int reverted = platform::RevertFsRedirection(old);
    Check(disabled == 1 && reverted == 1, "file-system redirection switches off and back",
          Number(disabled) + " " + Number(reverted));

    // The test key has a subkey, and a plain RegDeleteKey refuses a key that still has subkeys, so
    // the whole tree is deleted.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZipSetupLayerCheck");
}

// ------------------------------------------------------------ files

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // CheckFiles and CheckShell both create and remove this folder, so each has to leave it empty
    // and gone before the other runs.
    return std::wstring(temp) + L"zipsetup-layer-check-\x6587\x4EF6";  // 文件
}

// Folders and a file past 260 characters, made, found, listed and removed
// through the layer in the plain form it is given.
void CheckLongPaths() {
    const Text base = platform::win32::WideToGbk(TempFolder());
    platform::CreateDirectory(base);
    Text folder = base;
    std::vector<Text> folders;
    for (int level = 0; level < 3; ++level) {
        folder += "\\" + Text(100, static_cast<char>('a' + level));
        folders.push_back(folder);
        Check(platform::CreateDirectory(folder), "a folder at " + Number(platform::WindowsPathLength(folder)) + " characters");
    }
    const Text file = folder + "\\module.js";
    platform::WriteFileHandle* handle = platform::CreateFileForWriting(file, FILE_ATTRIBUTE_NORMAL);
    const bool written = handle != nullptr && platform::WriteToFile(handle, "deep", 4);
    if (handle) platform::CloseFile(handle);
    Check(written && platform::FileExists(file), "a file at " + Number(platform::WindowsPathLength(file)) + " characters");
    std::vector<platform::DirectoryEntry> entries;
    Check(platform::ListDirectory(folder, &entries) && entries.size() == 1 && entries[0].name == "module.js",
          "the deep folder lists its file");
    Check(platform::DeleteFile(file) && !platform::FileExists(file), "the deep file is deleted");
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        Check(platform::RemoveDirectory(*it), "a deep folder is removed");
    RemoveDirectoryW(TempFolder().c_str());
}

void CheckFiles() {
    const Text folder = platform::win32::WideToGbk(TempFolder());
    platform::DeleteFile(folder + Gbk(u8"\\数据.bin"));
    RemoveDirectoryW(TempFolder().c_str());

    Check(!platform::FileExists(folder), "a missing folder does not exist");
    Check(platform::CreateDirectory(folder), "CreateDirectory");
    Check(platform::FileExists(folder), "a folder exists");
    Check(!platform::FileExists(Text()), "the empty path does not exist");
    const Text file = folder + Gbk(u8"\\数据.bin");

    std::vector<std::uint8_t> bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    platform::WriteFileHandle* handle =
        platform::CreateFileForWriting(file, FILE_ATTRIBUTE_NORMAL);
    Check(handle != nullptr, "CreateFileForWriting with a Chinese name");
    if (handle == nullptr) return;
    Check(platform::CreateFileForWriting(file, FILE_ATTRIBUTE_NORMAL) == nullptr,
          "the open file is not shared");
    Check(platform::WriteToFile(handle, bytes.data(), bytes.size()), "WriteToFile");
    Check(platform::IsDiskFile(handle), "a file on disk is a disk file");
    std::uint64_t written = 0;
    Check(platform::DosDateTimeToFileTime(0x5022, 0x1883, &written),
          "DosDateTimeToFileTime");  // 2020-01-02 03:04:06
    SYSTEMTIME expectedTime = {2020, 1, 0, 2, 3, 4, 6, 0};
    FILETIME expectedFileTime;
    SystemTimeToFileTime(&expectedTime, &expectedFileTime);
    const std::uint64_t expected =
        (std::uint64_t{expectedFileTime.dwHighDateTime} << 32) | expectedFileTime.dwLowDateTime;
    Check(written == expected, "the DOS time is taken as it stands");
    const std::uint64_t created = expected - 10000000ull * 3600;
    const std::uint64_t accessed = expected + 10000000ull * 60;
    Check(platform::SetFileTimes(handle, created, accessed, written), "SetFileTimes");
    platform::CloseFile(handle);

    const std::wstring widePath = platform::win32::GbkToWide(file);
    HANDLE probe = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    FILETIME times[3] = {};
    GetFileTime(probe, &times[0], &times[1], &times[2]);
    CloseHandle(probe);
    auto value = [](const FILETIME& t) {
        return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    };
    // Creation times cannot be set on every file system Wine runs on, so
    // only the two that every one keeps are compared.
    Check(value(times[1]) == accessed && value(times[2]) == written,
          "the access and write times are set",
          Number(static_cast<long long>(value(times[1]) - accessed)) + " " +
              Number(static_cast<long long>(value(times[2]) - written)));

    // The extraction's one request at the end of a file: its times and
    // normal attributes through the handle, on a file created read-only
    // and hidden.
    const Text second = file + "2";
    platform::WriteFileHandle* marked =
        platform::CreateFileForWriting(second, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    Check(marked != nullptr, "CreateFileForWriting read-only and hidden");
    if (marked != nullptr) {
        Check(platform::WriteToFile(marked, bytes.data(), 10), "WriteToFile into a read-only file");
        Check(platform::SetFileTimesAndAttributes(marked, created, accessed, written, FILE_ATTRIBUTE_NORMAL),
              "SetFileTimesAndAttributes");
        platform::CloseFile(marked);
        const std::wstring wideSecond = platform::win32::GbkToWide(second);
        // Wine reports a file without attributes of its own as an archive.
        const DWORD kept = GetFileAttributesW(wideSecond.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        Check(kept == 0, "read-only and hidden are cleared", Number(static_cast<long long>(kept)));
        HANDLE again = CreateFileW(wideSecond.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME secondTimes[3] = {};
        GetFileTime(again, &secondTimes[0], &secondTimes[1], &secondTimes[2]);
        CloseHandle(again);
        Check(value(secondTimes[1]) == accessed && value(secondTimes[2]) == written,
              "the access and write times are set with the attributes");
        DeleteFileW(wideSecond.c_str());
    }

    std::FILE* read = platform::OpenFileForReading(file);
    Check(read != nullptr, "OpenFileForReading");
    if (read != nullptr) {
        Check(platform::SeekFile(read, 0, SEEK_END) == 0 &&
                  platform::TellFile(read) == static_cast<std::int64_t>(bytes.size()),
              "64-bit seek and tell");
        platform::SeekFile(read, 0, SEEK_SET);
        std::vector<std::uint8_t> back(bytes.size() + 1);
        const std::size_t got = std::fread(back.data(), 1, back.size(), read);
        back.resize(got);
        Check(back == bytes, "the bytes read back are the bytes written");
        std::fclose(read);
    }

    handle = platform::CreateFileForWriting(file, FILE_ATTRIBUTE_NORMAL);
    Check(handle != nullptr && platform::WriteToFile(handle, "abc", 3), "a file is overwritten");
    platform::CloseFile(handle);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &attributes);
    Check(attributes.nFileSizeLow == 3 && attributes.nFileSizeHigh == 0,
          "overwriting truncates, never appends");

    Check(platform::SetFileAttributes(file, FILE_ATTRIBUTE_READONLY) &&
              (GetFileAttributesW(widePath.c_str()) & FILE_ATTRIBUTE_READONLY),
          "SetFileAttributes");
    Check(platform::SetFileAttributes(file, FILE_ATTRIBUTE_NORMAL) &&
              !(GetFileAttributesW(widePath.c_str()) & FILE_ATTRIBUTE_READONLY),
          "SetFileAttributes back to normal");
    Check(platform::DeleteFile(file) && !platform::FileExists(file), "DeleteFile");
    Check(platform::CreateFileForWriting(folder + Gbk(u8"\\无此目录\\x.bin"), 0) == nullptr,
          "no directory is created for a file");
    RemoveDirectoryW(TempFolder().c_str());
}

// ------------------------------------------------------------ processes and shell

void CheckProcesses() {
    std::vector<platform::ProcessEntry> processes;
    Check(platform::SnapshotProcesses(&processes), "SnapshotProcesses");
    const std::wstring own = OwnPath();
    // Snapshot entries are compared by bare file name, so the folder is cut off first.
    const Text ownName = platform::win32::WideToGbk(own.substr(own.rfind(L'\\') + 1));
    bool foundSelf = false;
    for (const auto& p : processes) {
        if (p.processId == GetCurrentProcessId() && p.exeFile == ownName) foundSelf = true;
    }
    Check(foundSelf, "the snapshot lists this process by id and file name", GbkToUtf8(ownName));

    // With no application name, Windows takes the program from the start of the command line. The
    // quotes keep a path with spaces in one piece.
    const Text command = "\"" + platform::win32::WideToGbk(own) + "\" --wait";
    Check(platform::StartProcess(Text(), command, Text()) == 1, "StartProcess with no application name");
    std::uint32_t child = 0;
    platform::SnapshotProcesses(&processes);
    for (const auto& p : processes) {
        // The child is recognised as an entry with this program's name and another id, and the
        // last match wins. No second copy of the program should therefore be running during the
        // checks.
        if (p.exeFile == ownName && p.processId != GetCurrentProcessId()) child = p.processId;
    }
    Check(child != 0, "the started program is in a new snapshot");
    if (child != 0) {
        // Opened before the process is ended: the handle keeps the process object alive, so its
        // exit code can still be read afterwards.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, child);
        Check(platform::TerminateProcessById(child, 7) == 1, "TerminateProcessById");
        DWORD code = 0;
        if (process != nullptr) {
            // Termination is asynchronous. Without the wait the exit code could still read as 259,
            // STILL_ACTIVE; the limit of 10 seconds keeps a stuck child from hanging the run.
            WaitForSingleObject(process, 10000);
            GetExitCodeProcess(process, &code);
            CloseHandle(process);
        }
        // code stays 0 when the process couldn't be opened, so that case fails too.
        Check(code == 7, "the process ended with the given code", Number(code));
    }
    Check(platform::StartProcess(Text(), Gbk(u8"C:\\无此程序.exe"), Text()) == 0,
          "a missing program does not start");

    // The program starts in the folder given, not in this one's.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zipsetup-layer-check-cwd";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring report = std::wstring(temp) + L"zipsetup-layer-check-cwd.txt";
    // A report from an earlier run would otherwise be taken for this child's answer, and the
    // child's rename to this name fails while a file has it.
    DeleteFileW(report.c_str());
    // The report's path is absolute, since the child starts in another folder and a relative path
    // would be resolved there.
    const Text reportCommand = "\"" + platform::win32::WideToGbk(own) + "\" --cwd \"" +
                               platform::win32::WideToGbk(report) + "\"";
    Check(platform::StartProcess(platform::win32::WideToGbk(own), reportCommand,
                                 platform::win32::WideToGbk(folder)) == 1,
          "StartProcess in a folder");
    std::wstring seen;
    // Looks up to 200 times, 50 ms apart, so the child gets about 10 seconds. The loop ends early
    // once the report has been read.
    for (int i = 0; i < 200 && seen.empty(); ++i) {
        Sleep(50);
        HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        wchar_t buffer[MAX_PATH] = {};
        DWORD got = 0;
        ReadFile(file, buffer, sizeof buffer - sizeof(wchar_t), &got, nullptr);
        CloseHandle(file);
        // The child writes bare UTF-16 without a terminator, so the byte count is halved to get
        // characters: 40 bytes are 20 characters.
        seen.assign(buffer, got / sizeof(wchar_t));
    }
    // The directory may come back in another case or with a closing backslash; both forms name the
    // same folder.
    Check(_wcsicmp(seen.c_str(), folder.c_str()) == 0 ||
              _wcsicmp(seen.c_str(), (folder + L"\\").c_str()) == 0,
          "the started program's current directory is the folder given", GbkToUtf8(platform::win32::WideToGbk(seen)));
    DeleteFileW(report.c_str());
    RemoveDirectoryW(folder.c_str());
}

void CheckShell() {
    Text desktop;
    Check(platform::DesktopDirectory(&desktop) && !desktop.empty() &&
              desktop.back() != '\\' && platform::FileExists(desktop),
          "the desktop folder", GbkToUtf8(desktop));

    const Text folder = platform::win32::WideToGbk(TempFolder());
    platform::CreateDirectory(folder);
    const Text linkPath = folder + Gbk(u8"\\快捷方式.lnk");
    const Text target = Gbk(u8"C:\\程序\\软件.exe");
    const int saved = platform::CreateShellLink(linkPath, target, Gbk(u8"说明"));
    Check(saved == 1 && platform::FileExists(linkPath), "CreateShellLink saves the link");

    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t readTarget[MAX_PATH] = {};
    wchar_t readDescription[MAX_PATH] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::wstring widePath = platform::win32::GbkToWide(linkPath);
            if (SUCCEEDED(file->Load(widePath.c_str(), STGM_READ))) {
                link->GetPath(readTarget, MAX_PATH, nullptr, SLGP_RAWPATH);
                link->GetDescription(readDescription, MAX_PATH);
            }
            file->Release();
        }
        link->Release();
    }
    Check(platform::win32::WideToGbk(std::wstring(readTarget)) == target,
          "the link points to the target", GbkToUtf8(platform::win32::WideToGbk(std::wstring(readTarget))));
    Check(std::wstring(readDescription) == L"\x8BF4\x660E", "the link's description",
          GbkToUtf8(platform::win32::WideToGbk(std::wstring(readDescription))));
    // The show command is read from the file's header (offset 60), since
    // not every IShellLink reads it back.
    std::string header(64, '\0');
    if (std::FILE* lnk = platform::OpenFileForReading(linkPath)) {
        header.resize(std::fread(&header[0], 1, header.size(), lnk));
        std::fclose(lnk);
    }
    std::uint32_t showCommand = 0;
    if (header.size() >= 64) std::memcpy(&showCommand, header.data() + 60, 4);
    Check(showCommand == SW_SHOW, "the link shows its target with SW_SHOW", Number(showCommand));
    platform::DeleteFile(linkPath);

    // A link with an AppUserModelID saves and keeps its target; the ID reads
    // back where the shell's link keeps a property store.
    const int withId = platform::CreateShellLink(linkPath, target, Gbk(u8"说明"), "Contoso.Demo");
    Check(withId == 1 && platform::ShellLinkTarget(linkPath) == target, "a link with an AppUserModelID");
    const Text id = platform::ShellLinkAppUserModelId(linkPath);
    Check(id.empty() || id == "Contoso.Demo", "the link's AppUserModelID", id);
    platform::DeleteFile(linkPath);
    RemoveDirectoryW(TempFolder().c_str());

    for (const bool allUsers : {false, true}) {
        Text programs;
        Check(platform::ProgramsMenuDirectory(allUsers, &programs) && !programs.empty() && platform::FileExists(programs),
              allUsers ? "every user's Programs folder" : "the user's Programs folder", GbkToUtf8(programs));
    }
}

// ------------------------------------------------------------ window

struct Recorded {
    int created = 0;
    // Starts as true, the failing value, so the check can pass only if the created event ran and
    // found the window hidden.
    bool visibleWhenCreated = true;
    std::vector<ControlId> clicks;
    int coverUps = 0;
    int closings = 0;
} recorded;

// The reports find the record through their context.
Recorded& RecordOf(void* context) { return *static_cast<Recorded*>(context); }
void OnCreated(void* context) {
    ++RecordOf(context).created;
    RecordOf(context).visibleWhenCreated = IsWindowVisible(platform::win32::InstallerWindowHandle()) != 0;
}
void OnClicked(void* context, ControlId id) { RecordOf(context).clicks.push_back(id); }
void OnCoverUp(void* context) { ++RecordOf(context).coverUps; }
void OnClosing(void* context) { ++RecordOf(context).closings; }

platform::WindowEvents Events() {
    platform::WindowEvents events;
    // The record is a global that outlives both test windows. Resetting it assigns in place, so
    // its address stays valid in the windows' events.
    events.context = &recorded;
    events.created = OnCreated;
    events.buttonClicked = OnClicked;
    events.coverMouseUp = OnCoverUp;
    events.closing = OnClosing;
    return events;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

LONG_PTR StyleOf(ControlId id) {
    return GetWindowLongPtrW(platform::win32::ControlHandle(id), GWL_STYLE);
}

LONG_PTR ExStyleOf(ControlId id) {
    return GetWindowLongPtrW(platform::win32::ControlHandle(id), GWL_EXSTYLE);
}

COLORREF PixelOf(ControlId id, int x, int y) {
    HWND window = platform::win32::ControlHandle(id);
    HDC dc = GetDC(window);
    // Reads what is on the screen at client coordinates, so the control has to be visible and
    // already painted. A point outside the visible part gives CLR_INVALID.
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

std::string ColourText(COLORREF c) {
    char text[16];
    // A COLORREF keeps red in its lowest byte; this prints red first, so RGB(200, 30, 30) reads
    // "c81e1e".
    std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// A 32 x 32 icon image as an icon file stores it: a 32-bit DIB of double
// height followed by its AND mask.
std::string MakeIconImage(COLORREF colour) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = 32;
    // 64 rows are declared for 32 rows of colour and 32 rows of mask.
    header.biHeight = 64;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::string image(reinterpret_cast<const char*>(&header), sizeof header);
    for (int i = 0; i < 32 * 32; ++i) {
        // DIB pixels are stored blue, green, red, alpha. RGB(200, 30, 30) becomes 1E 1E C8 FF,
        // where FF is fully opaque.
        const char pixel[4] = {static_cast<char>(GetBValue(colour)),
                               static_cast<char>(GetGValue(colour)),
                               static_cast<char>(GetRValue(colour)), static_cast<char>(0xFF)};
        image.append(pixel, 4);
    }
    // The mask has one bit per pixel, so a row of 32 takes 4 bytes and 32 rows take 128. Zero bits
    // let the colour show. The image comes to 40 + 4096 + 128 = 4264 bytes.
    image.append(32 * 4, '\0');
    return image;
}

void PumpFor(DWORD milliseconds) {
    // The tick count wraps to 0 after about 49.7 days. The signed difference below still works
    // across the wrap: with an end of 5 and a present count of 0xFFFFFFF0 it gives 21.
    const DWORD end = GetTickCount() + milliseconds;
    while (static_cast<int>(end - GetTickCount()) > 0) {
        platform::ProcessPendingMessages();
        Sleep(10);
    }
}

void CheckWindowLayout() {
    const WindowLayout& layout = InstallerWindowLayout();
    recorded = Recorded();
    // The window made here stays open for CheckWindowOperations and CheckKeyboard, and the latter
    // closes it. Those two depend on this check having run first.
    Check(platform::CreateInstallerWindow(layout, Events()), "CreateInstallerWindow");
    HWND window = platform::win32::InstallerWindowHandle();
    if (window == nullptr) return;
    Check(recorded.created == 1 && !recorded.visibleWhenCreated,
          "the created event runs once, before the window is shown");
    Check(IsWindowVisible(window) != 0, "the window is shown after the created event");

    RECT bounds;
    GetWindowRect(window, &bounds);
    // Centred on the primary screen: at 1920 x 1080 the corner is at 700,350.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - 520) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - 380) / 2;
    Check(bounds.left == left && bounds.top == top && bounds.right - bounds.left == 520 &&
              bounds.bottom - bounds.top == 380,
          "the window is 520 x 380 and centred",
          Number(bounds.left) + "," + Number(bounds.top) + " " +
              Number(bounds.right - bounds.left) + "x" + Number(bounds.bottom - bounds.top));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // The required bits have to be set together and the unwanted ones clear. WS_EX_WINDOWEDGE is
    // masked out because Windows adds it by itself to windows with a caption.
    Check((style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN)) ==
                  (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN) &&
              !(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD)) &&
              (GetWindowLongPtrW(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE) == 0 &&
              GetParent(window) == nullptr && GetWindow(window, GW_OWNER) == nullptr,
          "window styles: fixed size, no maximise box, no owner",
          Number(static_cast<long long>(style)) + " " +
              Number(static_cast<long long>(GetWindowLongPtrW(window, GWL_EXSTYLE))));
    Check(platform::InstallerWindowProcessId() == GetCurrentProcessId(),
          "InstallerWindowProcessId is this process");

    HWND panel = platform::win32::ControlHandle(ControlId::DirectoryPanel);
    int minimumPathHeight = 0;
    {
        HWND path = platform::win32::ControlHandle(ControlId::PathBox);
        HDC dc = GetDC(path);
        // The box's own font has to be selected first, or the text would be measured in the device
        // context's default font. The old font goes back before the context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(path, WM_GETFONT, 0, 0)));
        SIZE extent = {};
        GetTextExtentPoint32W(dc, L"\x4E2D", 1, &extent);
        SelectObject(dc, old);
        ReleaseDC(path, dc);
        // The lowest height at which the box still shows a line of text inside its sunken edge.
        // With text 16 pixels high and an edge of 2, it is 20.
        minimumPathHeight = extent.cy + 2 * GetSystemMetrics(SM_CYEDGE);
    }
    for (int i = 0; i < kControlCount; ++i) {
        const ControlLayout& c = layout.controls[i];
        HWND handle = platform::win32::ControlHandle(c.id);
        const std::string name = GbkToUtf8(c.name);
        // These two kinds have no window of their own, so the handle has to be null and the
        // remaining checks can't apply to them.
        if (c.kind == ControlKind::Hyperlink || c.kind == ControlKind::Component) {
            Check(handle == nullptr && !platform::ControlVisible(c.id),
                  name + " has no screen presence");
            continue;
        }
        int height = c.height;
        // The path box may be taller than its table entry, because a lower entry is raised to the
        // height its text needs.
        if (c.id == ControlId::PathBox && height < minimumPathHeight) height = minimumPathHeight;
        // Places in the table are relative to the container and given as width and height; a Rect
        // holds right and bottom, hence the sums.
        const Rect expected = {c.left, c.top, c.left + c.width, c.top + height};
        const Rect got = platform::ControlRect(c.id);
        Check(got == expected, name + " is at its place in its container",
              RectText(got) + " expected " + RectText(expected));
        const HWND container = c.container == Container::Panel ? panel : window;
        Check(GetParent(handle) == container, name + " is a child of its container");
        Check(platform::ControlVisible(c.id) == c.shownAtStart, name + " shown as the table says");
        Check(((GetWindowLongPtrW(handle, GWL_STYLE) & WS_TABSTOP) != 0) == c.tabStop,
              name + " tab stop as the table says");
        Check(platform::ControlEnabled(c.id), name + " is enabled");
        if (c.initialText != nullptr && c.initialText[0] != '\0') {
            Check(platform::ControlText(c.id) == c.initialText, name + " has its initial text",
                  GbkToUtf8(platform::ControlText(c.id)));
        }
        if (c.kind == ControlKind::PushButton || c.kind == ControlKind::Label ||
            c.kind == ControlKind::SingleLineEdit) {
            const auto font = reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0));
            LOGFONTW logFont = {};
            GetObjectW(font, sizeof logFont, &logFont);
            // A negative height sets the size of the characters themselves, here 12 pixels,
            // without the font's internal leading. A weight of 400 is normal.
            Check(font != nullptr && logFont.lfHeight == -12 && logFont.lfWeight == 400 &&
                      logFont.lfQuality == PROOF_QUALITY,
                  name + " uses ControlFont", Number(logFont.lfHeight));
        }
    }
    // IsWindowVisible also takes the parents into account, so it is false under a hidden panel
    // whatever the box's own state is.
    Check(!IsWindowVisible(platform::win32::ControlHandle(ControlId::PathBox)),
          "the panel's controls are out of sight while the panel is hidden");

    Check(ClassOf(platform::win32::ControlHandle(ControlId::AcceptButton)) == L"Button" &&
              ClassOf(platform::win32::ControlHandle(ControlId::ContentBox)) == L"Edit" &&
              ClassOf(platform::win32::ControlHandle(ControlId::ProgressBar)) ==
                  L"msctls_progress32",
          "Windows' own classes for buttons, edit boxes and the progress bar");
    const LONG_PTR content = StyleOf(ControlId::ContentBox);
    Check((content & (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY | WS_VSCROLL)) ==
                  (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY | WS_VSCROLL) &&
              !(content & (ES_AUTOHSCROLL | WS_HSCROLL)) &&
              (ExStyleOf(ControlId::ContentBox) & WS_EX_CLIENTEDGE),
          "content box styles");
    const LONG_PTR path = StyleOf(ControlId::PathBox);
    Check((path & ES_AUTOHSCROLL) && !(path & (ES_READONLY | ES_MULTILINE)) &&
              (ExStyleOf(ControlId::PathBox) & WS_EX_CLIENTEDGE),
          "path box styles");
    const LONG_PTR button = StyleOf(ControlId::AcceptButton);
    // The low four bits hold the button's type, 0 for a push button and 1 for a default one.
    // BS_CENTER and BS_VCENTER are each made of two bits that also stand alone for the two sides,
    // so a test for non-zero would accept a left-aligned button.
    Check((button & 0x0F) == BS_PUSHBUTTON && (button & BS_MULTILINE) &&
              (button & BS_CENTER) == BS_CENTER && (button & BS_VCENTER) == BS_VCENTER,
          "push button styles, no default button");
    Check((ExStyleOf(ControlId::ProgressBar) & WS_EX_STATICEDGE) &&
              !(StyleOf(ControlId::ProgressBar) & PBS_SMOOTH),
          "progress bar: static edge, segmented");
    PBRANGE range = {};
    // The return value would carry only one of the limits; the structure receives both.
    SendMessageW(platform::win32::ControlHandle(ControlId::ProgressBar), PBM_GETRANGE, FALSE,
                 reinterpret_cast<LPARAM>(&range));
    Check(range.iLow == 0 && range.iHigh == 100, "progress range 0..100");
    const LRESULT limit =
        SendMessageW(platform::win32::ControlHandle(ControlId::PathBox), EM_GETLIMITTEXT, 0, 0);
    // An edit box starts with a limit of about 32K characters, so a larger value shows that the
    // limit was raised.
    Check(limit > 32767, "the path box has no length limit", Number(limit));

    HICON defaultIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    Check(defaultIcon != nullptr &&
              reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)) != nullptr,
          "the executable's own icon at first");
}

void CheckWindowOperations() {
    HWND window = platform::win32::InstallerWindowHandle();
    if (window == nullptr) return;

    platform::SetWindowTitle(texts::kDefaultLicenseTitle);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    Check(std::wstring(title) == L"\x8BB8\x53EF\x534F\x8BAE", "the title is shown as Unicode");

    const Text licence = Gbk(u8"第一行\r\n第二行 with ASCII\r\n\r\n末行");
    platform::SetControlText(ControlId::ContentBox, licence);
    Check(platform::ControlText(ControlId::ContentBox) == licence, "content box text round trip");
    platform::AppendLogEntry(Gbk(u8"日志"));
    // The entry goes directly after the last line, which has no line end of its own, and is
    // followed by two line ends.
    Check(platform::ControlText(ControlId::ContentBox) == licence + Gbk(u8"日志") + "\r\n\r\n",
          "a log entry is added to the content box's text with its terminator",
          GbkToUtf8(platform::ControlText(ControlId::ContentBox)));
    platform::SetControlText(ControlId::PathBox, Gbk(u8"C:\\程序"));
    Check(platform::ControlText(ControlId::PathBox) == Gbk(u8"C:\\程序"), "path box text");

    const Rect shorter = {107, 8, 507, 224};
    platform::MoveControlWindow(ControlId::ContentBox, shorter);
    Check(platform::ControlRect(ControlId::ContentBox) == shorter, "MoveControlWindow",
          RectText(platform::ControlRect(ControlId::ContentBox)));
    // The panel's top, 224, is the new bottom of the content box, so the two meet without
    // overlapping.
    platform::MoveControlWindow(ControlId::DirectoryPanel, {107, 224, 507, 308});
    platform::SetControlVisible(ControlId::DirectoryPanel, true);
    Check(platform::ControlVisible(ControlId::DirectoryPanel) &&
              IsWindowVisible(platform::win32::ControlHandle(ControlId::PathBox)),
          "showing the panel shows its controls");
    // The rectangle is relative to the panel, so moving the panel must leave it unchanged.
    Check(platform::ControlRect(ControlId::BrowseButton) == Rect{320, 18, 392, 42},
          "panel controls keep their place in the moved panel",
          RectText(platform::ControlRect(ControlId::BrowseButton)));

    platform::SetProgressBarPosition(55);
    Check(SendMessageW(platform::win32::ControlHandle(ControlId::ProgressBar), PBM_GETPOS, 0, 0) ==
              55,
          "progress position");

    // Clicks, through the panel for the browse button.
    recorded.clicks.clear();
    // BM_CLICK is sent, not posted, so the handler has run by the time the call returns. The
    // browse button reports to its parent, the panel, and its click arrives only if the panel
    // passes it on.
    SendMessageW(platform::win32::ControlHandle(ControlId::AcceptButton), BM_CLICK, 0, 0);
    SendMessageW(platform::win32::ControlHandle(ControlId::BrowseButton), BM_CLICK, 0, 0);
    Check(recorded.clicks.size() == 2 && recorded.clicks[0] == ControlId::AcceptButton &&
              recorded.clicks[1] == ControlId::BrowseButton,
          "button clicks reach the handler, also from inside the panel",
          Number(static_cast<long long>(recorded.clicks.size())));
    SendMessageW(platform::win32::ControlHandle(ControlId::CoverCanvas), WM_LBUTTONUP, 0,
                 MAKELPARAM(5, 5));
    Check(recorded.coverUps == 1, "a released left button on the cover");

    // Colours and cursors asked of the window (and through the panel).
    HDC dc = CreateCompatibleDC(nullptr);
    // A new device context already has black text on white. Other colours are set first, so the
    // check can pass only if the window really sets its own.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    // A read-only edit box asks for its colours with WM_CTLCOLORSTATIC; an editable one, such as
    // the path box below, uses WM_CTLCOLOREDIT.
    const LRESULT brush = SendMessageW(
        window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(platform::win32::ControlHandle(ControlId::ContentBox)));
    Check(brush == reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)) &&
              GetTextColor(dc) == RGB(0, 0, 0) && GetBkColor(dc) == RGB(255, 255, 255),
          "the read-only content box is black on white");
    // The check above left the background white, so it is changed again before the panel is asked.
    SetBkColor(dc, RGB(4, 5, 6));
    const LRESULT panelBrush = SendMessageW(
        platform::win32::ControlHandle(ControlId::DirectoryPanel), WM_CTLCOLOREDIT,
        reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(platform::win32::ControlHandle(ControlId::PathBox)));
    Check(panelBrush == reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)) &&
              GetBkColor(dc) == RGB(255, 255, 255),
          "the panel passes the path box's colours on");
    DeleteDC(dc);
    // The message names the control under the pointer, the hit area and the mouse message. TRUE
    // tells Windows that the cursor has been set and that nothing more is to be done.
    const LRESULT hand = SendMessageW(
        window, WM_SETCURSOR,
        reinterpret_cast<WPARAM>(platform::win32::ControlHandle(ControlId::BrowseButton)),
        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Check(hand == TRUE && GetCursor() == LoadCursorW(nullptr, IDC_HAND),
          "the hand cursor over a button");
    const LRESULT notHand = SendMessageW(
        window, WM_SETCURSOR,
        reinterpret_cast<WPARAM>(platform::win32::ControlHandle(ControlId::PathBox)),
        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Check(notHand == FALSE, "no hand cursor over the path box");

    // Icons.
    HICON defaultIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    const std::string image = MakeIconImage(RGB(200, 30, 30));
    platform::IconImage large;
    large.bytes = ByteSpan(image);
    large.width = 32;
    large.height = 32;
    large.bitCount = 32;
    // The second image is left empty; only the big icon is looked at afterwards.
    platform::SetWindowIcons(large, platform::IconImage());
    HICON made = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    ICONINFO info = {};
    BITMAP bitmap = {};
    // GetIconInfo hands out new copies of the icon's bitmaps, which belong to the caller and are
    // deleted here.
    if (made != nullptr && GetIconInfo(made, &info)) {
        // An icon without colours has only the mask bitmap. Its height is doubled but its width
        // isn't, so the width can be compared in both cases.
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    Check(made != nullptr && made != defaultIcon && bitmap.bmWidth == 32,
          "an icon made from icon-file bytes at its own size", Number(bitmap.bmWidth));
    // Forty bytes are enough for a header, but filled with 'x' they hold no valid header size, so
    // no icon can be made from them.
    const std::string garbage(40, 'x');
    platform::IconImage bad;
    bad.bytes = ByteSpan(garbage);
    bad.width = 32;
    bad.height = 32;
    bad.bitCount = 16;
    platform::SetWindowIcons(bad, bad);
    Check(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)) == defaultIcon,
          "bytes that give no icon bring back the executable's icon");

    // Painting: the cover tiled from the corner, the edit box white, the
    // labels on the button face colour.
    const std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF,
                        white = 0xFFFFFFFF;
    // Pixels run row by row from the top, as alpha, red, green, blue: red and green in the first
    // row, blue and white in the second.
    platform::SetCoverImage(2, 2, {red, green, blue, white});
    UpdateWindow(window);
    // The children paint from their own messages, so the queue is worked through before the screen
    // is read.
    PumpFor(300);
    const COLORREF c00 = PixelOf(ControlId::CoverCanvas, 0, 0);
    const COLORREF c10 = PixelOf(ControlId::CoverCanvas, 1, 0);
    const COLORREF c01 = PixelOf(ControlId::CoverCanvas, 0, 1);
    const COLORREF c20 = PixelOf(ControlId::CoverCanvas, 2, 0);
    // With a 2 x 2 tile the colour depends on whether each coordinate is odd or even. 93 and 299
    // are both odd, which gives the tile's white corner; 2,0 is even twice and gives red again.
    const COLORREF cLast = PixelOf(ControlId::CoverCanvas, 93, 299);
    Check(c00 == RGB(255, 0, 0) && c10 == RGB(0, 255, 0) && c01 == RGB(0, 0, 255) &&
              c20 == RGB(255, 0, 0) && cLast == RGB(255, 255, 255),
          "the cover picture is tiled from the top-left corner",
          ColourText(c00) + " " + ColourText(c10) + " " + ColourText(c01) + " " + ColourText(c20) +
              " " + ColourText(cLast));
    // An empty picture takes the cover away again, which the next check relies on.
    platform::SetCoverImage(0, 0, {});
    UpdateWindow(window);
    PumpFor(200);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Check(PixelOf(ControlId::CoverCanvas, 50, 150) == face,
          "without a picture the cover is the button face colour",
          ColourText(PixelOf(ControlId::CoverCanvas, 50, 150)));
    // The byte order is reversed between the two forms: the COLORREF 0x00C8D0D4 has to come back
    // as 0x00D4D0C8.
    Check(platform::ButtonFaceColor() ==
              ((std::uint32_t{GetRValue(face)} << 16) | (GetGValue(face) << 8) | GetBValue(face)),
          "ButtonFaceColor as 0x00RRGGBB");
    RECT client;
    GetClientRect(platform::win32::ControlHandle(ControlId::ContentBox), &client);
    // A point near the bottom right corner, away from the few lines of text at the top left.
    const COLORREF editBackground =
        PixelOf(ControlId::ContentBox, client.right - 30, client.bottom - 4);
    Check(editBackground == RGB(255, 255, 255), "the read-only content box paints white",
          ColourText(editBackground));
    const COLORREF labelBackground = PixelOf(ControlId::LabelTargetFolder, 78, 1);
    Check(labelBackground == face, "labels paint on the button face colour",
          ColourText(labelBackground));

    // The button stays disabled after this; CheckKeyboard enables it again before it tests the Tab
    // order.
    platform::SetControlEnabled(ControlId::AcceptButton, false);
    Check(!platform::ControlEnabled(ControlId::AcceptButton) &&
              !IsWindowEnabled(platform::win32::ControlHandle(ControlId::AcceptButton)),
          "disabling a button");
}

void CheckKeyboard() {
    HWND window = platform::win32::InstallerWindowHandle();
    if (window == nullptr) return;
    // Tab moves the focus to the next visible, enabled tab stop.
    platform::SetControlEnabled(ControlId::AcceptButton, true);
    HWND reject = platform::win32::ControlHandle(ControlId::RejectButton);
    SetForegroundWindow(window);
    SetFocus(reject);
    // Keys are posted, not sent, because dialog keys are handled as messages are taken from the
    // queue; a sent one would go straight to the button. The number holds a repeat count of 1 and
    // Tab's scan code 0x0F, and the high bits in the next line mark a release.
    PostMessageW(reject, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostMessageW(reject, WM_KEYUP, VK_TAB, 0xC00F0001);
    platform::ProcessPendingMessages();
    HWND focus = GetFocus();
    Check(focus != nullptr && focus != reject && (GetWindowLongPtrW(focus, GWL_STYLE) & WS_TABSTOP),
          "Tab moves the focus to another tab stop");

    // Enter starts nothing, also on a button that the Tab key made the
    // dialog manager's default. Space clicks the button that has the focus.
    HWND accept = platform::win32::ControlHandle(ControlId::AcceptButton);
    recorded.clicks.clear();
    SetFocus(reject);
    PostMessageW(reject, WM_KEYDOWN, VK_TAB, 0x000F0001);
    platform::ProcessPendingMessages();
    // Enter goes to the accept button itself, whichever control the Tab key has reached.
    PostMessageW(accept, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(accept, WM_KEYUP, VK_RETURN, 0xC01C0001);
    platform::ProcessPendingMessages();
    // On failure the detail shows the button's type, 1 if it became the default button, and its
    // answer to WM_GETDLGCODE, which is what the dialog manager goes by.
    Check(recorded.clicks.empty(), "Enter on a focused button clicks nothing",
          Number(static_cast<long long>(recorded.clicks.size())) + " style " +
              Number(static_cast<long long>(GetWindowLongPtrW(accept, GWL_STYLE) & 0x0F)) +
              " code " + Number(static_cast<long long>(SendMessageW(accept, WM_GETDLGCODE, 0, 0))));
    SetFocus(accept);
    PostMessageW(accept, WM_KEYDOWN, VK_SPACE, 0x00390001);
    // A button clicks when Space is released, so the key-up message is needed as well.
    PostMessageW(accept, WM_KEYUP, VK_SPACE, 0xC0390001);
    platform::ProcessPendingMessages();
    Check(recorded.clicks.size() == 1 && recorded.clicks[0] == ControlId::AcceptButton,
          "Space clicks the focused button",
          Number(static_cast<long long>(recorded.clicks.size())));

    // Esc from inside the multi-line content box closes the window.
    recorded.closings = 0;
    HWND content = platform::win32::ControlHandle(ControlId::ContentBox);
    SetFocus(content);
    PostMessageW(content, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(content, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    platform::ProcessPendingMessages();
    // The closing event has to come exactly once, and the window has to be destroyed, not just
    // hidden. The old handle is still held here so that IsWindow can tell.
    Check(recorded.closings == 1 && platform::win32::InstallerWindowHandle() == nullptr &&
              !IsWindow(window),
          "Esc closes the window through its closing event");
    MSG quit;
    // A WM_QUIT left in the queue would end the loop in CheckMessageLoop as soon as it started.
    // PM_NOREMOVE only looks.
    Check(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE),
          "no WM_QUIT before the message loop has started");
}

void CheckMessageLoop() {
    // A second window: Esc from the path box inside the panel, then the end
    // of the message loop.
    recorded = Recorded();
    if (!platform::CreateInstallerWindow(InstallerWindowLayout(), Events())) {
        Check(false, "a second installer window");
        return;
    }
    platform::SetControlVisible(ControlId::DirectoryPanel, true);
    HWND path = platform::win32::ControlHandle(ControlId::PathBox);
    SetFocus(path);
    // Posted before the loop starts, so that the loop finds it waiting. Nothing else here would
    // close the window and let RunMessageLoop return.
    PostMessageW(path, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    const int code = platform::RunMessageLoop();
    Check(recorded.closings == 1 && code == 0,
          "Esc in the path box closes; the loop ends with code 0", Number(code));

    // Pending messages are handled; WM_QUIT stays for the main loop.
    PostQuitMessage(5);
    platform::ProcessPendingMessages();
    MSG quit = {};
    // Taking the message out proves that it was still queued with its exit code, and leaves the
    // queue without it.
    Check(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 5,
          "ProcessPendingMessages leaves WM_QUIT in the queue");
    // Runs last, when both test windows have been closed.
    platform::ReleaseWindowResources();
}

}  // namespace

// The installer's own reading of command lines against CommandLineToArgvW,
// case by case, and the calls its switches use.
void CheckCommandLine() {
    // Backslashes count only before a quote: three of them and a quote give one backslash and a
    // plain quote, while four and a quote give two backslashes and open a quoted part. In the last
    // line the first Chinese character ends in the GBK byte 0x5C, the code of a backslash. A
    // reader going byte by byte would take the quote after it as escaped and split the line
    // wrongly; the real backslash after the next character does escape its quote.
    const char* const lines[] = {
        u8"setup.exe /S /D=C:\\Apps",
        u8"\"C:\\a b\\setup.exe\"x /S",
        u8"setup.exe  a\tb  ",
        u8"setup.exe \"/D=C:\\My Apps\" /D=\"C:\\My Apps\"",
        u8"setup.exe a\\\\\\\"b a\\\\\\\\\"b c\" a\\b\\\\c \"C:\\Apps\\\\\" x",
        u8"setup.exe \"a\"\"b\" c \"\" \"\"\"a\"\"\" x",
        u8"setup.exe \"C:\\乗\" \"表\\\" 中文 /LOG=日志.txt",
    };
    for (const char* utf8 : lines) {
        const Text line = Gbk(utf8);
        const std::wstring wide = platform::win32::GbkToWide(line);
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
        std::vector<Text> expected;
        // Entry 0 is the program's name, which SplitCommandLine leaves out, so counting starts at
        // 1. If Windows returns no array, the expected list stays empty.
        for (int i = 1; argv != nullptr && i < count; ++i) expected.push_back(platform::win32::WideToGbk(argv[i], wcslen(argv[i])));
        // The array and its strings are one block, freed by a single call once they have been
        // copied.
        if (argv != nullptr) LocalFree(argv);
        std::vector<Text> got;
        for (const CommandLineArgument& a : SplitCommandLine(line)) got.push_back(a.text);
        std::string detail;
        for (const Text& t : got) detail += "[" + GbkToUtf8(t) + "]";
        // The installer's own result stands to the left of the sign, that of Windows to the right.
        detail += " <> ";
        for (const Text& t : expected) detail += "[" + GbkToUtf8(t) + "]";
        Check(got == expected, std::string("arguments as CommandLineToArgvW splits them: ") + utf8, detail);
    }
    const Text own = platform::CommandLine();
    Check(!own.empty() && own == platform::win32::WideToGbk(GetCommandLineW(), wcslen(GetCommandLineW())),
          "CommandLine is GetCommandLineW in GBK");
    Check(platform::CurrentProcessId() == GetCurrentProcessId(), "CurrentProcessId");
    SYSTEMTIME now;
    GetLocalTime(&now);
    const platform::LocalTime local = platform::LocalTimeNow();
    // Only the date is compared, because the clock moves on between the two calls.
    Check(local.year == now.wYear && local.month == now.wMonth && local.day == now.wDay, "LocalTimeNow's date");
}

// A log file can be read while it is written; a failed creation leaves its
// error for the installation to tell a missing folder or a full disk.
// Names GBK cannot hold: never a '?' or a look-alike; a folder that exists
// comes by its short alias, one that does not keeps the marker.
void CheckNamesGbkCannotHold() {
    const std::wstring parent = TempFolder() + L"-names";
    const std::wstring hangul = parent + L"\\\uC571";  // 앱
    CreateDirectoryW(parent.c_str(), nullptr);
    CreateDirectoryW(hangul.c_str(), nullptr);
    const Text missing = platform::win32::PathToGbk(parent + L"\\Zo\u00EB");  // Zoë, not made
    Check(missing.find('?') == Text::npos && missing.find("Zoe") == Text::npos && HoldsUnrepresentable(missing),
          "a name GBK lacks is marked, never '?' or a look-alike");
    const Text there = platform::win32::PathToGbk(hangul);
    Check(!HoldsUnrepresentable(there) && platform::FileExists(there) &&
              (platform::FileAttributes(there) & FILE_ATTRIBUTE_DIRECTORY) != 0,
          "a folder GBK cannot name comes by its short alias, the same folder", there);
    std::vector<platform::DirectoryEntry> entries;
    Check(platform::ListDirectory(platform::win32::WideToGbk(parent), &entries) && entries.size() == 1 &&
              !HoldsUnrepresentable(entries[0].name) && entries[0].isFolder,
          "ListDirectory names it by its alias");
    RemoveDirectoryW(hangul.c_str());
    RemoveDirectoryW(parent.c_str());
}

// A log file can be read while it is written; a failed creation leaves its
// error for the installation to tell a missing folder or a full disk.
void CheckLogFileAndErrors() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const Text log = platform::win32::WideToGbk(std::wstring(temp)) + Gbk(u8"安装日志.txt");
    platform::WriteFileHandle* file = platform::CreateLogFile(log);
    Check(file != nullptr, "CreateLogFile");
    if (file == nullptr) return;
    Check(platform::WriteToFile(file, "line\r\n", 6), "a log line is written");
    const std::wstring wide = platform::win32::GbkToWide(log);
    // Sharing is checked in both directions: the reader has to allow the writer that is already
    // there, and the log file must have been created to allow readers.
    HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    char bytes[16] = {};
    DWORD got = 0;
    const bool read = reader != INVALID_HANDLE_VALUE && ReadFile(reader, bytes, sizeof bytes, &got, nullptr);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // The file hasn't been closed yet, so the six bytes can be read only if WriteToFile passed
    // them to the system without holding them back.
    Check(read && got == 6 && std::memcmp(bytes, "line\r\n", 6) == 0,
          "the log file is read while it is open, with what was written");
    platform::CloseFile(file);
    DeleteFileW(wide.c_str());

    // Cleared first, so that the code read below can only come from the failed creation.
    platform::ClearLastFileError();
    Check(platform::LastFileError() == 0, "ClearLastFileError");
    // GetTempPath ends its result with a backslash, so the name is added directly.
    const Text missing = platform::win32::WideToGbk(std::wstring(temp)) + "no-such-folder\\x.bin";
    Check(platform::CreateFileForWriting(missing, FILE_ATTRIBUTE_NORMAL) == nullptr &&
              platform::LastFileError() == ERROR_PATH_NOT_FOUND,
          "a file in a missing folder: ERROR_PATH_NOT_FOUND", Number(platform::LastFileError()));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--wait") == 0) {
        Sleep(30000);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--cwd") == 0) {
        wchar_t directory[MAX_PATH] = {};
        const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
        const std::wstring wideReport = platform::win32::GbkToWide(argv[2]);
        const std::wstring partial = wideReport + L".part";
        HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, directory, length * sizeof(wchar_t), &written, nullptr);
        CloseHandle(file);
        MoveFileW(partial.c_str(), wideReport.c_str());  // whole or not at all
        return 0;
    }
    // The window registers the common controls' classes itself.
    platform::HardenProcess();
    platform::InitializeCom();
    CheckHardening();
    CheckCodePage();
    CheckProcess();
    CheckRegistry();
    CheckFiles();
    CheckLongPaths();
    CheckCommandLine();
    CheckLogFileAndErrors();
    CheckNamesGbkCannotHold();
    CheckProcesses();
    CheckShell();
    CheckWindowLayout();
    CheckWindowOperations();
    CheckKeyboard();
    CheckMessageLoop();
    platform::UninitializeCom();
    std::printf("%s: %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures == 0 ? 0 : 1;
}
