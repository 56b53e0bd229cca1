// The bundled demo software: a small Windows program that the demo installer
// installs and starts. It leaves a marker file beside itself (its command
// line and working directory), so a test can see that it was started and
// how, then shows a short greeting unless told to stay silent.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t exePath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    std::wstring folder(exePath);
    folder.resize(folder.find_last_of(L'\\') + 1);

    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring report = std::wstring(L"commandLine=") + GetCommandLineW() + L"\r\ncwd=" + cwd + L"\r\n";

    const std::wstring markerPath = folder + L"demo-app-started.txt";
    HANDLE marker = CreateFileW(markerPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, utf8.data(), size, nullptr, nullptr);
        DWORD written = 0;
        WriteFile(marker, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        CloseHandle(marker);
    }
    if (wcsstr(GetCommandLineW(), L"--quiet") == nullptr)
        MessageBoxW(nullptr, L"\u6f14\u793a\u7a0b\u5e8f\u5df2\u5b89\u88c5\u5e76\u542f\u52a8\u3002",  // 演示程序已安装并启动。
                    L"zipsetup \u6f14\u793a", MB_OK | MB_ICONINFORMATION);
    return 0;
}
