// Control of the simulated platform, for tests and the simulator: the folder
// standing for drive C:, the registry with its two views, the kind of
// Windows, the process table, file attributes, switches that make calls
// fail, and a record of the registry and redirection calls in order.
//
// Windows paths are GBK texts. Only drive C: exists: "C:\..." maps into the
// root folder, backslashes becoming slashes and names UTF-8; a relative path
// is taken against the simulated current directory, "\" alone against the
// root of drive C:, and any other drive letter, a UNC name or a name Windows
// could not create (<>:"|?* or a reserved device name) maps to nothing, so
// the call fails. "." and ".." are resolved as Windows does, never above the
// root, and trailing dots and spaces are dropped from the last component.
// The file system is case-sensitive, unlike Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup::host {

// A machine with nothing on it: an empty registry, no processes but the
// installer, 64-bit Windows, no switches set, an empty call record, tick
// count 1000, current directory "C:\". The root folder stays.
void ResetHostPlatform();

// ---------------------------------------------------------------- drive C:

// The host folder standing for C:\ (UTF-8). Must exist.
void SetRootFolder(const std::string& hostFolder);
const std::string& RootFolder();
// The host path of a Windows path; nullopt when it maps to nothing.
std::optional<std::string> HostPathOf(const Text& windowsPath);
// The simulated current directory as a Windows path ("C:\" or "C:\a\b").
Text CurrentDirectoryPath();

// Folders of the simulated user (Windows paths).
inline constexpr char kUserProfile[] = "C:\\Users\\User";
inline constexpr char kDesktopFolder[] = "C:\\Users\\User\\Desktop";
inline constexpr char kDownloadsFolder[] = "C:\\Users\\User\\Downloads";
inline constexpr char kTemporaryFolder[] = "C:\\Users\\User\\AppData\\Local\\Temp";
// The user's own Programs folder (not made by CreateUserFolders).
inline constexpr char kUserProgramsFolder[] = "C:\\Users\\User\\AppData\\Local\\Programs";
// SYSTEM's own desktop (seen by nobody) and the Public Desktop.
inline constexpr char kSystemDesktopFolder[] = "C:\\Windows\\System32\\config\\systemprofile\\Desktop";
inline constexpr char kPublicDesktopFolder[] = "C:\\Users\\Public\\Desktop";
// The Start menu's Programs folders: the user's own and every user's.
inline constexpr char kProgramsMenuFolder[] = "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
inline constexpr char kSystemProgramsMenuFolder[] =
    "C:\\Windows\\System32\\config\\systemprofile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
inline constexpr char kCommonProgramsMenuFolder[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
// The simulated user's SID, as access lists name it.
inline constexpr char kSimulatedUserSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
// Creates the user's Desktop, Downloads and temporary folders under the root.
void CreateUserFolders();

// ---------------------------------------------------------------- the installer

// GetModuleFileNameA's answer (default "C:\Users\User\Downloads\setup.exe").
void SetModuleFileName(const Text& windowsPath);
// The arguments after the program's name (default none): the command line
// is the module's path in quotes, then a blank and these.
void SetCommandLineArguments(const Text& arguments);
// The installer runs elevated (default not), and whether the desktop has a
// shell window whose user can be taken (default yes).
void SetElevated(bool elevated);
void SetShellWindowAvailable(bool available);
// The program runs as LocalSystem (default not), as deployment tools run
// it; elevated as well.
void SetLocalSystem(bool localSystem);
// Another process holds the run lock: AcquireRunLock fails (default not).
// The locks taken, by name, and a `run-lock` event for each try.
void HoldRunLockElsewhere(bool held);
// A user without rights made the "Global\" lock of that name first and
// holds it: a standard run finds it taken, a run with the Administrators
// group (elevated, SYSTEM) takes its own in the protected namespace (the
// taken name then begins "zipsetup-machine\" instead of "Global\").
void SquatRunLock(const Text& name);
const std::vector<Text>& RunLocksTaken();
// The package section of the executable's image: owned bytes, or bytes
// inside `image`, which the platform keeps until the next package or reset.
void SetEmbeddedPackage(Bytes package);
void SetEmbeddedPackage(std::shared_ptr<const void> image, ByteSpan package);

// ---------------------------------------------------------------- Windows and registry

// 32: x86 Windows (architecture 0); 64: x64 Windows (architecture 9).
void SetWindowsBits(int bits);
// Names found as Windows finds them, blind to the case of letters ("foo"
// opens the folder "FOO"), at the cost of a folder listing for each name
// not found as it is spelt. Off (names exact) unless set; reset with the
// platform.
void SetCaseBlindNames(bool caseBlind);

// The wProcessorArchitecture that GetNativeSystemInfo reports.
void SetNativeArchitecture(std::uint16_t architecture);
// The PC: x86, x64 or ARM64 Windows (64-bit registry and Program Files for
// the last two) and, on ARM64, whether it runs x64 code. An x86 process on
// ARM64 Windows is told by GetNativeSystemInfo that the PC is x64; only
// IsWow64Process2 tells the truth.
enum class Machine { X86, X64, Arm64 };
void SetMachine(Machine machine, bool x64Emulation);
// The Windows calls that tell the truth are missing (an older Windows):
// IsWow64Process2 and IsWow64GuestMachineSupported fail as not found.
void SetMachineCallsMissing(bool missing);

// HKEY_LOCAL_MACHINE has two views on 64-bit Windows: the native one,
// opened with KEY_WOW64_64KEY, and the 32-bit one that a 32-bit process sees
// otherwise (the whole of HKLM is split, not only SOFTWARE). On 32-bit
// Windows there is only the native view. Other roots have one view.
enum class RegistryView { Native, Wow32 };
void AddRegistryKey(platform::RegistryKey root, const Text& keyPath,
                    RegistryView view = RegistryView::Native);
// Value data exactly as RegQueryValueExA returns it (a string with its
// terminating zero). The key is created as needed. An empty name is the
// key's default value.
void SetRegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                      const Bytes& data, RegistryView view = RegistryView::Native);
void DeleteRegistryKey(platform::RegistryKey root, const Text& keyPath,
                       RegistryView view = RegistryView::Native);
void DeleteRegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                         RegistryView view = RegistryView::Native);
// A value's data as stored (text with its terminating zero, a DWORD's four
// bytes), and whether a key exists.
std::optional<Bytes> RegistryValue(platform::RegistryKey root, const Text& keyPath, const Text& valueName,
                                   RegistryView view = RegistryView::Native);
bool RegistryKeyExists(platform::RegistryKey root, const Text& keyPath, RegistryView view = RegistryView::Native);
// Every key and value of the simulated registry, one line each in order
// ("<root>\A\B" then "<root>\A\B : NAME = <hex data>"): two dumps are
// equal exactly when the registries are.
std::string RegistryDump();
// The registry becomes exactly what `dump` (from RegistryDump) shows.
void LoadRegistryDump(const std::string& dump);
// Writes below HKEY_LOCAL_MACHINE need an elevated process (SetElevated);
// every write and key deletion is shown as a `registry-set` or
// `registry-delete` event.

// Wow64DisableWow64FsRedirection fails (returns 0).
void SetFsRedirectionFails(bool fails);
// After this many more value writes, every one is refused with
// ERROR_ACCESS_DENIED (a key whose access list denies it); nullopt: none is.
void SetValueWritesAllowed(std::optional<int> writes);

// The registry, redirection, reflection and system-information calls in
// order, one line each, e.g.
//   RegOpenKeyEx(0x80000002, "SOFTWARE\Foo\", 0, 0x20119) = 0
//   RegQueryValueEx("UninstallString", null, 0) = 0
std::vector<std::string> PlatformCallRecord();
void ClearPlatformCallRecord();
// Registry keys opened and not yet closed.
int OpenRegistryKeyCount();

// ---------------------------------------------------------------- processes

// A running process; `terminable` false stands for one the user may not end.
void AddProcess(std::uint32_t processId, const Text& exeFile, bool terminable = true);
// A window of a running process on the desktop, with its title. Asked to
// close (WM_CLOSE), a program that `closesWhenAsked` saves its work and
// ends at once (a `process-closed` event); any other keeps running, as one
// holding unsaved work that it will not give up. Every request is shown as
// a `close-asked` event.
void AddProgramWindow(std::uint32_t processId, const Text& title, bool closesWhenAsked);
// The process ends by itself (the user closed it), with no event.
void ProcessExits(std::uint32_t processId);
// The snapshot as the system would take it now (the installer first).
std::vector<platform::ProcessEntry> RunningProcesses();
void SetProcessSnapshotFails(bool fails);

// ---------------------------------------------------------------- files

// GetFileAttributesA: 0x80 for a file with no attribute set, 0x10 added for
// a directory; 0xFFFFFFFF when nothing is there.
std::uint32_t FileAttributesOf(const Text& windowsPath);
// The creation time last set with SetFileTime (0 when never).
std::uint64_t FileCreationTime(const Text& windowsPath);
// Another process holds the file open without sharing: creating it fails,
// and FileInUse says so, naming `program` as the one that holds it.
void SetFileHeldOpen(const Text& windowsPath, bool held, const Text& program = "app.exe");
// At most this many more bytes can be written in all; nullopt: no limit.
// The limit stands for the installation's drive: a log file's lines do not
// count against it. A write beyond it fails with ERROR_DISK_FULL.
void SetWriteLimit(std::optional<std::uint64_t> bytes);
// The questions asked of the file system so far (FileExists,
// FileAttributes, SetFileAttributes, FileInUse): each one a request to the
// system on Windows, so a test can see what a run asks per member.
std::uint64_t FileLookups();
// The file calls pass every path in the plain form, as a layer without
// long-path support would: Windows then refuses those of 260 characters or
// more (folders from 248), for tests of what that form would do.
void SetPlainPathsOnly(bool plainOnly);
// After this many more changes to the files (a file created or written to,
// a folder made, a file moved or deleted; log files aside) the next one
// ends the process abruptly, as a power cut would: `beforeCrash` runs (the
// simulator saves what stands for the disk), a `crash` event is shown and
// ProcessExit is thrown with kCrashExitCode. Nothing of the installer's
// own cleanup runs. nullopt: never.
inline constexpr int kCrashExitCode = 0x7A11;
void SetCrashAfterChanges(std::optional<std::uint64_t> changes, std::function<void()> beforeCrash = {});

// ---------------------------------------------------------------- shell

// SHGetSpecialFolderPathA for the desktop fails.
void SetDesktopUnavailable(bool unavailable);
// The desktop folder DesktopDirectory reports, as Windows gives it (with
// kUnrepresentableCharacter for what GBK cannot hold); empty: the default.
void SetDesktopFolder(const Text& folder);
// ShellExecuteA's result (default 42, above 32 meaning success).
void SetShellExecuteResult(std::intptr_t result);
// The button that closes the next message boxes (default IDYES for a yes/no
// box, IDCONTINUE for a cancel/try/continue box, IDOK otherwise): `answers`
// are used in order, then the default. IDRETRY answers a cancel/try/continue
// box with its IDTRYAGAIN.
void SetMessageBoxAnswers(std::vector<int> answers);
// The executable's own file for ReadOwnExecutable (default none: the read
// fails): bytes inside `image`, kept until the next reset.
void SetOwnExecutable(std::shared_ptr<const void> image, ByteSpan file);
// A process that SYNCHRONIZE-waits report as still running.
void SetProcessNeverEnds(std::uint32_t processId);

struct StartedProcess {
    Text applicationName;
    Text commandLine;
    Text currentDirectory;
    int result = 0;
    bool asDesktopUser = false;  // with the shell's user token, not the installer's
};
// Every CreateProcessA call, in order.
const std::vector<StartedProcess>& StartedProcesses();
// Every WinExec command line, in order.
const std::vector<Text>& WinExecCommands();

// ---------------------------------------------------------------- time

// The local time is 2026-01-02 03:04:05 when the tick count is 1000, and
// moves on with it.
// The tick count now; each GetTickCount advances it by 1 ms afterwards.
std::uint32_t CurrentTick();
void SetTickCount(std::uint32_t tick);

}  // namespace zipsetup::host
