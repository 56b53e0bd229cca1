// The tick count and the message queue.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include "platform/platform.h"

namespace zipsetup::platform {

namespace win32 {

void DispatchQueuedMessage(MSG& message) {
    HWND window = InstallerWindowHandle();
    if (window != nullptr && message.hwnd != nullptr &&
        (message.hwnd == window || IsChild(window, message.hwnd))) {
        // Esc anywhere in the window closes it like its close box, whichever
        // control has the focus (a multi-line edit box would otherwise keep
        // the key to itself).
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        // Enter starts nothing. The dialog manager makes a button that got
        // the focus by Tab its default button and would click it on Enter.
        const bool keyMessage = message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
                                message.message == WM_CHAR;
        if (keyMessage && message.wParam == VK_RETURN && IsInstallerPushButton(message.hwnd)) {
            return;
        }
        // The dialog manager moves the focus among the tab stops on Tab.
        if (IsDialogMessageW(window, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace win32

std::uint32_t TickCount() { return GetTickCount(); }

// Each message is first looked at where it waits (PM_NOREMOVE), so WM_QUIT
// stays for the main loop, and only then taken and handled exactly as the
// main loop handles it: the installer's defined message pump, kept as it is
// rather than folded into one removing peek.
void ProcessPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        // WM_QUIT stays in the queue for the main loop.
        if (message.message == WM_QUIT) return;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        win32::DispatchQueuedMessage(message);
    }
}

WaitEnd WaitForMessageOrProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs) {
    HANDLE process = nullptr;
    if (processId != 0) {
        process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (process == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) return WaitEnd::ProcessEnded;
    }
    const DWORD count = process != nullptr ? 1 : 0;
    // Without MWMO_INPUTAVAILABLE: a WM_QUIT left in the queue for the main
    // loop must not wake the wait again and again.
    const DWORD woken = MsgWaitForMultipleObjects(count, count ? &process : nullptr, FALSE, timeoutMs, QS_ALLINPUT);
    if (process != nullptr) CloseHandle(process);
    if (count == 1 && woken == WAIT_OBJECT_0) return WaitEnd::ProcessEnded;
    if (woken == WAIT_OBJECT_0 + count) return WaitEnd::Message;
    if (woken == WAIT_FAILED) {
        // Never a busy loop, even when the wait itself cannot be made.
        ::Sleep(timeoutMs < 10 ? timeoutMs : 10);
        return WaitEnd::Message;
    }
    return WaitEnd::TimedOut;
}

int RunMessageLoop() {
    win32::MarkMessageLoopStarted();
    MSG message;
    message.wParam = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);  // WM_QUIT
        if (got == -1) return 0;
        win32::DispatchQueuedMessage(message);
    }
}

}  // namespace zipsetup::platform
