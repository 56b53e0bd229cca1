// The shell: desktop folder, shell links, starting programs, web pages and
// the folder dialog.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>
#include <propidl.h>
#include <propsys.h>

#include <vector>

#include "platform/platform.h"

namespace zipsetup::platform {

using win32::GbkToWide;
using win32::WideToGbk;

namespace {

// CreateProcessW may write into its command line: give it a copy.
std::vector<wchar_t> WritableCommandLine(const Text& commandLine) {
    const std::wstring wide = GbkToWide(commandLine);
    std::vector<wchar_t> buffer(wide.begin(), wide.end());
    buffer.push_back(L'\0');
    return buffer;
}

STARTUPINFOW StartupShown(WORD show) {
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    return startup;
}

// `directory` empty: the new process starts in this one's current directory.
bool CreateProcessShown(const Text& applicationName, const Text& commandLine, WORD show,
                        PROCESS_INFORMATION* info, const Text& directory = Text()) {
    STARTUPINFOW startup = StartupShown(show);
    const std::wstring application = GbkToWide(applicationName);
    const std::wstring wideDirectory = GbkToWide(directory);
    std::vector<wchar_t> command = WritableCommandLine(commandLine);
    ZeroMemory(info, sizeof *info);
    return CreateProcessW(application.empty() ? nullptr : application.c_str(), command.data(),
                          nullptr, nullptr, FALSE, 0, nullptr,
                          wideDirectory.empty() ? nullptr : wideDirectory.c_str(), &startup, info) != FALSE;
}

bool IsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const BOOL got = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return got && elevation.TokenIsElevated != 0;
}

// An elevated installer's program would inherit the administrator's token:
// it starts with the token of the process that owns the shell's window,
// the user who runs the desktop. False when any step fails.
bool CreateProcessAsDesktopUser(const Text& applicationName, const Text& commandLine,
                                const Text& currentDirectory, PROCESS_INFORMATION* info) {
    HWND shell = GetShellWindow();
    if (shell == nullptr) return false;
    DWORD shellProcessId = 0;
    GetWindowThreadProcessId(shell, &shellProcessId);
    if (shellProcessId == 0) return false;
    HANDLE shellProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId);
    if (shellProcess == nullptr) return false;
    HANDLE shellToken = nullptr;
    const BOOL opened = OpenProcessToken(shellProcess, TOKEN_DUPLICATE, &shellToken);
    CloseHandle(shellProcess);
    if (!opened) return false;
    HANDLE token = nullptr;
    const DWORD access = TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT |
                         TOKEN_ADJUST_SESSIONID;
    const BOOL duplicated =
        DuplicateTokenEx(shellToken, access, nullptr, SecurityImpersonation, TokenPrimary, &token);
    CloseHandle(shellToken);
    if (!duplicated) return false;

    STARTUPINFOW startup = StartupShown(SW_SHOWNORMAL);
    const std::wstring application = GbkToWide(applicationName);
    std::vector<wchar_t> command = WritableCommandLine(commandLine);
    // The program starts in the folder given, else in the installer's
    // current directory, as with the plain start.
    std::wstring directory = GbkToWide(currentDirectory);
    if (directory.empty()) {
        wchar_t current[MAX_PATH] = {};
        const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
        if (length > 0 && length < MAX_PATH) directory = current;
    }
    ZeroMemory(info, sizeof *info);
    const BOOL created = CreateProcessWithTokenW(
        token, 0, application.empty() ? nullptr : application.c_str(), command.data(), 0, nullptr,
        directory.empty() ? nullptr : directory.c_str(), &startup, info);
    CloseHandle(token);
    return created != FALSE;
}

struct ThreadWindow {
    HWND window;
    BOOL wasEnabled;
};

// The thread's visible top-level windows; hidden helper windows take no
// input anyway.
BOOL CALLBACK CollectThreadWindow(HWND window, LPARAM list) {
    if (IsWindowVisible(window)) {
        reinterpret_cast<std::vector<ThreadWindow>*>(list)->push_back(
            {window, IsWindowEnabled(window)});
    }
    return TRUE;
}

}  // namespace

namespace {

bool SpecialFolder(int folder, Text* path) {
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, folder, FALSE)) {
        path->clear();
        return false;
    }
    buffer[MAX_PATH - 1] = L'\0';
    *path = win32::PathToGbk(std::wstring(buffer));
    return true;
}

}  // namespace

bool DesktopDirectory(Text* path) { return SpecialFolder(CSIDL_DESKTOPDIRECTORY, path); }

Text UserProgramsFolder() {
    wchar_t* path = nullptr;
    Text folder;
    // KF_FLAG_DONT_VERIFY: the folder's path even before anything made it.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_UserProgramFiles, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        folder = win32::PathToGbk(std::wstring(path));
    CoTaskMemFree(path);
    // Where Windows keeps it, for a system that does not know the folder.
    if (folder.empty() && SpecialFolder(CSIDL_LOCAL_APPDATA, &folder)) folder += "\\Programs";
    return folder;
}
bool PublicDesktopDirectory(Text* path) { return SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY, path); }

bool ProgramsMenuDirectory(bool allUsers, Text* path) {
    return SpecialFolder(allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS, path);
}

namespace {

// System.AppUserModel.ID and the property store's interface, spelled out
// here so that no import library beyond ole32 is needed.
const PROPERTYKEY kAppUserModelIdKey = {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
const IID kPropertyStoreIid = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

bool SetAppUserModelId(IShellLinkW* link, const Text& appUserModelId) {
    IPropertyStore* store = nullptr;
    if (FAILED(link->QueryInterface(kPropertyStoreIid, reinterpret_cast<void**>(&store)))) return false;
    std::wstring wide = GbkToWide(appUserModelId);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = wide.data();  // borrowed: the store copies it
    const bool set = SUCCEEDED(store->SetValue(kAppUserModelIdKey, value)) && SUCCEEDED(store->Commit());
    store->Release();
    return set;
}

}  // namespace

int CreateShellLink(const Text& fileName, const Text& target, const Text& description, const Text& appUserModelId) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return 0;
    }
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        link->Release();
        return 0;
    }
    const std::wstring wideTarget = GbkToWide(target);
    const std::wstring wideDescription = GbkToWide(description);
    link->SetPath(wideTarget.c_str());
    link->SetShowCmd(SW_SHOW);
    link->SetDescription(wideDescription.c_str());
    // Without its ID the shell would not tie the program's windows and
    // notifications to this entry; a link without it still starts it.
    if (!appUserModelId.empty()) SetAppUserModelId(link, appUserModelId);
    // The file name is GBK like every other text, so it is converted from
    // code page 936, not from the system's ANSI code page.
    const std::wstring wideFileName = GbkToWide(fileName);
    const int saved = SUCCEEDED(file->Save(wideFileName.c_str(), TRUE)) ? 1 : 0;
    file->Release();
    link->Release();
    return saved;
}

int StartProcess(const Text& applicationName, const Text& commandLine, const Text& currentDirectory) {
    PROCESS_INFORMATION info;
    if (IsElevated()) {
        SetLastError(ERROR_SUCCESS);
        if (!CreateProcessAsDesktopUser(applicationName, commandLine, currentDirectory, &info)) {
            // A program that is not there fails as it would for anyone; any
            // other failure leaves no token but the administrator's.
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : kNotStartedElevated;
        }
    } else if (!CreateProcessShown(applicationName, commandLine, SW_SHOWNORMAL, &info, currentDirectory)) {
        return 0;
    }
    WaitForInputIdle(info.hProcess, 1000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 1;
}

int StartHelperProcess(const Text& applicationName, const Text& commandLine) {
    PROCESS_INFORMATION info;
    if (!CreateProcessShown(applicationName, commandLine, SW_SHOWNORMAL, &info)) return 0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 1;
}

Text ShellLinkTarget(const Text& linkFileName) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return Text();
    }
    Text target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        const std::wstring wideFileName = GbkToWide(linkFileName);
        wchar_t path[MAX_PATH] = {0};
        // SLGP_RAWPATH: the path as it was saved, environment references unexpanded.
        if (SUCCEEDED(file->Load(wideFileName.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
            target = win32::PathToGbk(std::wstring(path));
        }
        file->Release();
    }
    link->Release();
    return target;
}

Text ShellLinkAppUserModelId(const Text& linkFileName) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return Text();
    }
    Text id;
    IPersistFile* file = nullptr;
    IPropertyStore* store = nullptr;
    const std::wstring wideFileName = GbkToWide(linkFileName);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(wideFileName.c_str(), STGM_READ)) &&
        SUCCEEDED(link->QueryInterface(kPropertyStoreIid, reinterpret_cast<void**>(&store)))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(kAppUserModelIdKey, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
            id = WideToGbk(std::wstring(value.pwszVal));
        PropVariantClear(&value);
    }
    if (store) store->Release();
    if (file) file->Release();
    link->Release();
    return id;
}

std::intptr_t ShellExecuteOpen(const Text& url) {
    const std::wstring wideUrl = GbkToWide(url);
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", wideUrl.c_str(), nullptr, nullptr, SW_SHOW));
}

void WinExec(const Text& commandLine) {
    // WinExec itself exists only for the ANSI code page; the same start
    // through CreateProcessW, without waiting for the program.
    PROCESS_INFORMATION info;
    if (!CreateProcessShown(Text(), commandLine, SW_SHOW, &info)) return;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

namespace {

// Opens the dialog at the folder handed over as lParam (a wide path).
int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

Text BrowseForFolder(const Text& title, const Text& startFolder) {
    HWND active = GetActiveWindow();
    if (active != nullptr && !IsWindow(active)) active = nullptr;
    HWND foreground = GetForegroundWindow();

    // The program's top-level windows take no input while the dialog is open.
    std::vector<ThreadWindow> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow,
                      reinterpret_cast<LPARAM>(&windows));
    for (const ThreadWindow& w : windows) EnableWindow(w.window, FALSE);

    wchar_t displayName[MAX_PATH] = {};
    const std::wstring wideTitle = GbkToWide(title);
    BROWSEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.hwndOwner = active;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_EDITBOX;
    const std::wstring wideStart = GbkToWide(startFolder);
    if (!wideStart.empty()) {
        info.lpfn = SelectStartFolder;
        info.lParam = reinterpret_cast<LPARAM>(wideStart.c_str());
    }
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);

    for (const ThreadWindow& w : windows) {
        if (IsWindow(w.window)) EnableWindow(w.window, w.wasEnabled);
    }
    if (foreground != nullptr && IsWindow(foreground)) SetForegroundWindow(foreground);
    if (active != nullptr && IsWindow(active)) SetActiveWindow(active);

    if (list == nullptr) return Text();
    Text result;
    wchar_t path[MAX_PATH];
    path[0] = L'\0';
    if (SHGetPathFromIDListW(list, path) && path[0] != L'\0') {
        path[MAX_PATH - 1] = L'\0';
        result = win32::PathToGbk(std::wstring(path));
    }
    CoTaskMemFree(list);
    return result;
}

}  // namespace zipsetup::platform
