// The process list and ending a process.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <tlhelp32.h>

#include <vector>

#include "platform/platform.h"

namespace zipsetup::platform {

// Lists the running processes as id and GBK file name, and ends or waits for one by its id. The
// functions share no state: each opens its own handle and closes it before returning, so an id is
// looked up afresh on every call.
bool SnapshotProcesses(std::vector<ProcessEntry>* processes) {
    processes->clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    // Every process is read, however many there are.
    const BOOL first = Process32FirstW(snapshot, &entry);
    for (BOOL more = first; more;
         more = Process32NextW(snapshot, &entry)) {
        ProcessEntry item;
        item.processId = entry.th32ProcessID;
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        item.exeFile = win32::WideToGbk(std::wstring(entry.szExeFile));
        processes->push_back(std::move(item));
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return first != FALSE;
}

// Returns 1 once the system accepts the request; the process may still be winding down, which
// WaitForProcessEnd can wait out.
int TerminateProcessById(std::uint32_t processId, std::uint32_t exitCode) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
    if (process == nullptr) return 0;
    const BOOL ended = TerminateProcess(process, exitCode);
    CloseHandle(process);
    return ended ? 1 : 0;
}

// True when the process has ended or its id is unknown; false on timeout or when opening is
// refused, e.g. with access denied.
bool WaitForProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    const DWORD waited = WaitForSingleObject(process, timeoutMs);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0;
}

// Without the leading :: the call would find this function and recurse forever.
void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

namespace {

// A process's own windows on the desktop: visible, top-level, no owner (a
// dialog it shows belongs to its main window and closes with it).
struct ProgramWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectProgramWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<ProgramWindows*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == found->processId && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr)
        found->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> WindowsOfProcess(std::uint32_t processId) {
    ProgramWindows found{processId, {}};
    EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

}  // namespace

std::vector<Text> ProcessWindowTitles(std::uint32_t processId) {
    std::vector<Text> titles;
    for (HWND window : WindowsOfProcess(processId)) {
        // A hung program does not hold up the question.
        wchar_t title[256] = {};
        DWORD_PTR length = 0;
        if (SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 1000,
                                &length) == 0)
            length = 0;
        titles.push_back(win32::WideToGbk(title, length < 256 ? static_cast<std::size_t>(length) : 255));
    }
    return titles;
}

int AskProcessToClose(std::uint32_t processId) {
    int asked = 0;
    for (HWND window : WindowsOfProcess(processId))
        if (PostMessageW(window, WM_CLOSE, 0, 0)) ++asked;
    return asked;
}

bool ProcessRunning(std::uint32_t processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to watch
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace zipsetup::platform
