// The process list and ending a process.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <tlhelp32.h>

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

}  // namespace zipsetup::platform
