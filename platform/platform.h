// The platform layer: every operating-system call the installer makes goes
// through these functions. There are two implementations, linked one or the
// other: platform/win32 (the real Windows calls, wide-character functions with
// code page 936 conversion at this boundary) and platform/host (Linux: real
// files under a folder standing for drive C:, an in-memory registry and
// process table, a virtual tick count and a headless window model).
//
// Texts cross this boundary as GBK bytes, exactly as the installer holds them.
// Results follow the Windows calls they stand for: 1/true for success,
// Windows error codes for the registry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/bytes.h"
#include "platform/window_layout.h"

namespace zipsetup::platform {

// ---------------------------------------------------------------- process

// Hardening done before anything else: DLL search path limited to System32,
// and the redirection guard where Windows has it (links made by users
// without the process's rights are not followed).
void HardenProcess();
// OleInitialize(NULL) / OleUninitialize on this thread.
void InitializeCom();
void UninitializeCom();
// GetModuleFileNameA(NULL, buffer, 260): the executable's full path, in its
// long form (GetLongPathName) when started by a short one.
Text ModuleFileName();
// SetCurrentDirectoryA.
bool SetCurrentDirectory(const Text& directory);
// GetCommandLineW in code page 936: the whole line, the program's name first.
Text CommandLine();
// GetCurrentProcessId, for a run without a window.
std::uint32_t CurrentProcessId();
// The process runs as LocalSystem (S-1-5-18): a deployment tool's run,
// with no one at a desktop it could reach.
bool RunsAsLocalSystem();
// CreateMutexW(NULL, FALSE, name), kept open until the process ends; false
// when the mutex existed already (another process holds it) or cannot be
// made. A "Global\" name taken by a run holding the Administrators group
// (elevated, or SYSTEM) goes into a private namespace bound to that group
// and open to SYSTEM and the Administrators only, so that a user without
// rights cannot take it first and block every run; the plain global name
// is then taken too where free, so a run without rights finds it busy.
bool AcquireRunLock(const Text& name);
// GetLocalTime.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime LocalTimeNow();
// The setup package: the bytes of the package section of the executable's
// own loaded image, read in place. Empty when there is no such section.
ByteSpan EmbeddedPackage();
// MessageBoxA(NULL, text, title, style). Returns when the box is closed,
// with the button that closed it (kIdYes, kIdNo, ...).
int ShowMessageBox(const Text& text, const Text& title, std::uint32_t style);
constexpr std::uint32_t kMbYesNo = 0x4;
// "取消", "重试" and "继续": IDCANCEL, IDTRYAGAIN or IDCONTINUE.
constexpr std::uint32_t kMbCancelTryContinue = 0x6;
constexpr std::uint32_t kMbIconQuestion = 0x20;
constexpr std::uint32_t kMbIconWarning = 0x30;
constexpr std::uint32_t kMbIconInformation = 0x40;
constexpr int kIdYes = 6;
constexpr int kIdCancel = 2;
constexpr int kIdTryAgain = 10;
constexpr int kIdContinue = 11;
// Up to `count` bytes of the executable's own file from `offset` (the
// loader's copy of the file, not the image in memory); false when the file
// cannot be opened or read.
bool ReadOwnExecutable(std::uint64_t offset, std::size_t count, Bytes* bytes);
// ExitProcess. Never returns.
[[noreturn]] void ExitProcess(int exitCode);
// A programming error or exhausted memory: a fatal-error box, then the
// process ends with exit code -1 without the cleanup.
[[noreturn]] void FatalError(const Text& message);

// ---------------------------------------------------------------- registry

using RegistryKey = std::uintptr_t;  // an HKEY value
constexpr long kErrorSuccess = 0;

// Writing (the uninstall entry): RegCreateKeyExA(root, subKey, 0, NULL,
// REG_OPTION_NON_VOLATILE, access, NULL, &key, NULL); RegSetValueExA with
// REG_SZ text (its terminating zero included) or a REG_DWORD;
// RegDeleteKeyExA(root, subKey, view, 0), view being 0 or KEY_WOW64_64KEY.
long RegCreateKeyEx(RegistryKey root, const Text& subKey, std::uint32_t access, RegistryKey* key);
long RegSetTextValue(RegistryKey key, const Text& valueName, const Text& value);
long RegSetDwordValue(RegistryKey key, const Text& valueName, std::uint32_t value);
long RegDeleteKeyEx(RegistryKey root, const Text& subKey, std::uint32_t view);
// RegDeleteValueA on an open key.
long RegDeleteValue(RegistryKey key, const Text& valueName);

// GetNativeSystemInfo into a zero-filled 44-byte buffer.
void GetNativeSystemInfo(std::uint8_t (&buffer)[44]);
// IsWow64Process2(GetCurrentProcess(), ...), looked up by name: the
// machine Windows itself runs (IMAGE_FILE_MACHINE_I386, _AMD64, _ARM64).
// False when the call does not exist (before Windows 10 1511) or fails.
bool NativeMachineOfWindows(std::uint16_t* nativeMachine);
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
// IsWow64GuestMachineSupported(machine, &supported), looked up by name: 1
// when Windows runs code for `machine` (x64 code on ARM64 Windows 11), 0
// when not, -1 when the call does not exist or fails.
int GuestMachineSupported(std::uint16_t machine);
// The native Program Files folder of 64-bit Windows (%ProgramW6432%, which
// a 32-bit process sees instead of "(x86)"); empty when there is none.
Text NativeProgramFilesFolder();
// RegOpenKeyExA(root, subKey, options, access, &key).
long RegOpenKeyEx(RegistryKey root, const Text& subKey, std::uint32_t options,
                  std::uint32_t access, RegistryKey* key);
// RegQueryValueExA(key, valueName, NULL, NULL, data, &size); data may be null
// to ask for the size.
long RegQueryValueEx(RegistryKey key, const Text& valueName, std::uint8_t* data,
                     std::uint32_t* size);
// RegQueryValueA(key, NULL, data, &size): the key's unnamed default value.
long RegQueryDefaultValue(RegistryKey key, char* data, std::int32_t* size);
long RegCloseKey(RegistryKey key);
// The four functions looked up by name (GetModuleHandleA, GetProcAddress) at
// every use. Each returns the called function's result, or 0 when it cannot
// be found.
int DisableFsRedirection(void** oldValue);      // Wow64DisableWow64FsRedirection
int RevertFsRedirection(void* oldValue);        // Wow64RevertWow64FsRedirection
int DisableRegistryReflection(RegistryKey key); // RegDisableReflectionKey
int EnableRegistryReflection(RegistryKey key);  // RegEnableReflectionKey

// ---------------------------------------------------------------- files

// FindFirstFileA on the exact path succeeds (directories count).
bool FileExists(const Text& path);
bool CreateDirectory(const Text& path);
bool SetFileAttributes(const Text& path, std::uint32_t attributes);
bool DeleteFile(const Text& path);
// RemoveDirectoryA: only an empty directory goes.
bool RemoveDirectory(const Text& path);
// CopyFileA(from, to, TRUE): fails when `to` exists.
bool CopyFile(const Text& from, const Text& to);
// MoveFileExA(from, to, 0): a rename on the same volume, never replacing
// what is at `to`; a file or a whole folder. Fails when another process
// holds the file open without sharing its deletion.
bool MoveFile(const Text& from, const Text& to);
// GetFileAttributesA; kNoFileAttributes when nothing is there.
constexpr std::uint32_t kNoFileAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;
std::uint32_t FileAttributes(const Text& path);
// One entry of a folder, as FindFirstFile/FindNextFile list it ("." and
// ".." left out). A junction or symbolic link is a link, never a folder
// to descend into.
struct DirectoryEntry {
    Text name;
    bool isFolder = false;
    bool isLink = false;
};
// False when the folder cannot be listed.
bool ListDirectory(const Text& folder, std::vector<DirectoryEntry>* entries);
// MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT): removed at the next
// start of Windows (only an administrator may ask).
bool DeleteFileAtRestart(const Text& path);
// Another process holds the existing file open: CreateFileA(path,
// GENERIC_READ, 0, NULL, OPEN_EXISTING, ...) fails with a sharing or lock
// violation. False when it opens, is not there, or fails otherwise.
bool FileInUse(const Text& path);
// The programs that hold these files open, as Windows' Restart Manager
// names them (RmGetList's application names, without repeats); empty when
// it cannot tell.
std::vector<Text> ProgramsUsingFiles(const std::vector<Text>& paths);
// GetTempPathA: the user's temporary folder, ending in a backslash.
Text TemporaryFolder();
// SHGetKnownFolderPath(FOLDERID_UserProgramFiles): the user's own Programs
// folder (%LOCALAPPDATA%\Programs), which may not exist yet; empty when
// it cannot be told.
Text UserProgramsFolder();
// GetFullPathNameA: the path made absolute against the current directory,
// "." and ".." resolved, forward slashes turned into backslashes; empty when
// it cannot be.
Text FullPathName(const Text& path);
// CreateDirectoryA with an access list of its own, not inherited from the
// parent: full control for SYSTEM, the Administrators and the user running
// the program, nobody else (PrivateFolderSecurity). Fails when anything is
// there already, so nobody can have put a file into it beforehand.
bool CreatePrivateDirectory(const Text& path);

struct WriteFileHandle;  // opaque
// CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, attributes, NULL);
// null on failure. A junction or symbolic link at `path` itself is never
// written through: refused (ERROR_ACCESS_DENIED), as by the log file below.
WriteFileHandle* CreateFileForWriting(const Text& path, std::uint32_t attributes);
// A log file: CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL,
// CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL), so it can be read while it is
// written; null on failure. Written with WriteToFile, closed with CloseFile.
WriteFileHandle* CreateLogFile(const Text& path);
// The Windows error code (GetLastError) of the last file creation or write
// of CreateFileForWriting and WriteToFile that failed; ERROR_DISK_FULL (112)
// for a write that wrote less than asked. 0 after ClearLastFileError.
std::uint32_t LastFileError();
void ClearLastFileError();
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorHandleDiskFull = 39;
// WriteFile of all `size` bytes; false on failure or a short write.
bool WriteToFile(WriteFileHandle* file, const void* data, std::size_t size);
// GetFileType reports FILE_TYPE_DISK.
bool IsDiskFile(WriteFileHandle* file);
// SetFileTime; times in 100 ns units since 1601-01-01 (FILETIME).
bool SetFileTimes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                  std::uint64_t lastWrite);
// SetFileInformationByHandle(FileBasicInfo): the three times as SetFileTimes
// (0 leaves one as it is) and the attributes, in one request through the
// open file; false when the file system refuses it.
bool SetFileTimesAndAttributes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                               std::uint64_t lastWrite, std::uint32_t attributes);
void CloseFile(WriteFileHandle* file);
// DosDateTimeToFileTime; false for an invalid date or time.
bool DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime, std::uint64_t* fileTime);
// An ordinary buffered file opened for reading without newline translation
// ("rb"); null on failure. Closed with fclose.
std::FILE* OpenFileForReading(const Text& path);
// 64-bit seek and tell on such a file.
int SeekFile(std::FILE* file, std::int64_t offset, int origin);
std::int64_t TellFile(std::FILE* file);

// ---------------------------------------------------------------- processes

struct ProcessEntry {
    std::uint32_t processId = 0;
    Text exeFile;  // file name without directory
};
// One Toolhelp snapshot of every process, in the order Windows delivers
// them; false (and an empty list) when the snapshot cannot be read.
bool SnapshotProcesses(std::vector<ProcessEntry>* processes);
// OpenProcess(PROCESS_TERMINATE, FALSE, id) and TerminateProcess(.., exitCode).
int TerminateProcessById(std::uint32_t processId, std::uint32_t exitCode);
// OpenProcess(SYNCHRONIZE, ..) and WaitForSingleObject: true when the
// process has ended (or is not there) within `timeoutMs`.
bool WaitForProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs);
// Sleep: a wait with no window to keep answering.
void Sleep(std::uint32_t milliseconds);

// ---------------------------------------------------------------- programs' windows

// The titles of a process's own windows on the desktop: its visible
// top-level windows without owner, in the order EnumWindows gives them
// (an untitled one as an empty text). None for a process without one.
std::vector<Text> ProcessWindowTitles(std::uint32_t processId);
// Asks a program to close as the user would: WM_CLOSE posted to each of
// those windows, so it may save its work or ask about it first. The number
// of windows asked; 0 for a process without one, which cannot be asked.
int AskProcessToClose(std::uint32_t processId);
// The process is still there (WaitForSingleObject with no wait times out).
bool ProcessRunning(std::uint32_t processId);

// ---------------------------------------------------------------- shell

// SHGetSpecialFolderPathA(NULL, buffer, CSIDL_DESKTOPDIRECTORY, FALSE).
bool DesktopDirectory(Text* path);
// The same for CSIDL_COMMON_DESKTOPDIRECTORY: the Public Desktop every
// user sees.
bool PublicDesktopDirectory(Text* path);
// The Start menu's Programs folder: CSIDL_PROGRAMS (the user's own) or
// CSIDL_COMMON_PROGRAMS (every user's).
bool ProgramsMenuDirectory(bool allUsers, Text* path);
// IShellLinkA: SetPath, SetShowCmd(SW_SHOW), SetDescription, the
// System.AppUserModel.ID property when `appUserModelId` is not empty
// (IPropertyStore), then IPersistFile::Save(fileName, TRUE). 1 when saved.
int CreateShellLink(const Text& fileName, const Text& target, const Text& description,
                    const Text& appUserModelId = Text());
// CreateProcessA(applicationName or NULL, commandLine, ..., SW_SHOWNORMAL)
// in currentDirectory (empty: the installer's own),
// WaitForInputIdle(process, 1000), handles closed. 1 when created.
// An elevated installer starts the program as the user who runs the
// desktop instead: the shell window's process token, duplicated, given to
// CreateProcessWithTokenW. When there is no shell window or a call fails,
// the program is not started (it would run with the administrator's
// token): kNotStartedElevated.
int StartProcess(const Text& applicationName, const Text& commandLine, const Text& currentDirectory);
constexpr int kNotStartedElevated = -1;
// The same process start as this one's rights (no change of user, no
// wait): a helper of the installer's own. 1 when created.
int StartHelperProcess(const Text& applicationName, const Text& commandLine);
// IShellLinkA::GetPath of a saved link (IPersistFile::Load); empty when it
// cannot be read.
Text ShellLinkTarget(const Text& linkFileName);
// The System.AppUserModel.ID a saved link carries; empty when none or
// when it cannot be read.
Text ShellLinkAppUserModelId(const Text& linkFileName);
// ShellExecuteA(NULL, "open", url, NULL, NULL, SW_SHOW); the call's result.
std::intptr_t ShellExecuteOpen(const Text& url);
// WinExec(commandLine, SW_SHOW).
void WinExec(const Text& commandLine);
// The shell's folder dialog (SHBrowseForFolderA, BIF_EDITBOX only) with the
// program's windows disabled meanwhile, opened with `startFolder` selected
// (BFFM_SETSELECTION; empty: the dialog's own start); the chosen folder's
// file-system path, or empty when cancelled or without one.
Text BrowseForFolder(const Text& title, const Text& startFolder);

// ---------------------------------------------------------------- time and messages

// GetTickCount.
std::uint32_t TickCount();
// Dispatches the messages already waiting, stopping before WM_QUIT.
void ProcessPendingMessages();
// What ended a blocking wait.
enum class WaitEnd { Message, ProcessEnded, TimedOut };
// MsgWaitForMultipleObjects(QS_ALLINPUT) with the process's SYNCHRONIZE
// handle: blocks, using no processor, until a message arrives in the
// thread's queue, the process `processId` has ended (0: no process; one that
// is not there has ended; one that may not be watched is waited for until
// the timeout), or `timeoutMs` have passed. Dispatches nothing: the caller
// pumps with ProcessPendingMessages.
WaitEnd WaitForMessageOrProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs);
// The main message loop; returns the WM_QUIT parameter.
int RunMessageLoop();

// ---------------------------------------------------------------- window

// What the user does in the window, reported to the window's creator; each
// report gets `context` back. A report left null is dropped.
struct WindowEvents {
    void* context = nullptr;
    void (*created)(void* context) = nullptr;  // after all controls exist
    void (*buttonClicked)(void* context, ControlId button) = nullptr;
    void (*coverMouseUp)(void* context) = nullptr;
    // The window is about to close (close box, Alt+F4, Esc). Returning
    // normally lets it close.
    void (*closing)(void* context) = nullptr;
    // Raised once from the message queue after the window was shown (a run
    // that starts its installation by itself); null: not raised.
    void (*started)(void* context) = nullptr;
    // The window went to a display of another scale (WM_DPICHANGED): it has
    // taken the size the system suggested, its controls their places and
    // fonts at the new DPI; what it shows from pictures is the creator's to
    // make again.
    void (*dpiChanged)(void* context) = nullptr;
};

// Creates the installer window hidden with its controls as `layout`
// describes, raises `created`, then shows it. False when the window cannot
// be created.
//
// The layout is in pixels at 96 DPI; the window is made for the DPI of the
// display it is on (WindowDpi), every place and size multiplied by DPI / 96
// (platform/display_scale.h) and its fonts made for that DPI. Places and
// sizes crossing this boundary (ControlRect, MoveControlWindow) stay in
// those layout units whatever the DPI; at 96 DPI they are the pixels.
bool CreateInstallerWindow(const WindowLayout& layout, const WindowEvents& events);
// GetWindowThreadProcessId of the installer window: the owning process id.
std::uint32_t InstallerWindowProcessId();
// Releases the window bookkeeping (icons, fonts, hidden windows).
void ReleaseWindowResources();
// The DPI of the display the installer window is on (GetDpiForWindow where
// Windows has it, else the system's); 96 on a display at 100 %.
int WindowDpi();

void SetWindowTitle(const Text& title);
void SetControlText(ControlId control, const Text& text);  // WM_SETTEXT
Text ControlText(ControlId control);                       // GetWindowTextA
// One install log entry: the content box's whole text read back and set
// anew with `line` and the entry terminator (CR LF CR LF) added, in one
// WM_SETTEXT. The simulated window reports it as a log line.
void AppendLogEntry(const Text& line);
void SetControlVisible(ControlId control, bool visible);   // control or ControlId::Window
bool ControlVisible(ControlId control);
void SetControlEnabled(ControlId control, bool enabled);
bool ControlEnabled(ControlId control);
// The control's window rectangle in its container's client coordinates,
// in layout units.
Rect ControlRect(ControlId control);
// MoveWindow(control, rect, repaint TRUE), in container client coordinates
// and layout units.
void MoveControlWindow(ControlId control, const Rect& rect);
// PBM_SETPOS with a position already clamped to 0..100.
void SetProgressBarPosition(int position);
// WM_SETICON big and small from icon image resources (either may be empty),
// each made at its width and height; when neither gives an icon, the
// executable's "DEFAULT_ICON" group is used, at the icon sizes of the
// window's DPI.
struct IconImage {
    ByteSpan bytes;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};
void SetWindowIcons(const IconImage& large, const IconImage& small);
// The cover canvas's picture: an opaque 0xAARRGGBB image (alpha ignored),
// drawn in pixels, tiled from the top-left on every paint; empty means the
// plain background.
void SetCoverImage(int width, int height, const std::vector<std::uint32_t>& pixels);
// GetSysColor(COLOR_BTNFACE) as 0x00RRGGBB.
std::uint32_t ButtonFaceColor();

}  // namespace zipsetup::platform
