// What the PC is, asked of the calls that tell the truth to a 32-bit
// process: on ARM64 Windows GetNativeSystemInfo describes the emulated
// machine, IsWow64Process2 the real one. Both calls are looked up by name,
// since older Windows lacks them.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include "platform/platform.h"

namespace zipsetup::platform {

namespace {

using IsWow64Process2Call = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64GuestMachineSupportedCall = HRESULT(WINAPI*)(USHORT, BOOL*);

template <typename Call>
Call KernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr : reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

bool NativeMachineOfWindows(std::uint16_t* nativeMachine) {
    const auto call = KernelFunction<IsWow64Process2Call>("IsWow64Process2");
    USHORT process = 0;
    USHORT native = 0;
    if (call == nullptr || !call(GetCurrentProcess(), &process, &native) || native == 0) return false;
    *nativeMachine = native;
    return true;
}

int GuestMachineSupported(std::uint16_t machine) {
    const auto call = KernelFunction<IsWow64GuestMachineSupportedCall>("IsWow64GuestMachineSupported");
    BOOL supported = FALSE;
    if (call == nullptr || FAILED(call(machine, &supported))) return -1;
    return supported ? 1 : 0;
}

Text NativeProgramFilesFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return Text();
    return win32::WideToGbk(buffer, length);
}

}  // namespace zipsetup::platform
