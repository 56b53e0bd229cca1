// Registry contents in the text format the Windows registry editor exports
// ("Windows Registry Editor Version 5.00" or "REGEDIT4"), loaded into the
// simulated registry.
#pragma once

#include <string>

namespace zipsetup::sim {

// `bytes` is the whole file: UTF-16 LE with its byte-order mark, or UTF-8
// (with or without one). Keys under HKEY_LOCAL_MACHINE go to the native
// view; on 64-bit Windows, SOFTWARE\WOW6432Node\... goes to the 32-bit view
// as SOFTWARE\.... Strings are stored as the ANSI functions return them:
// GBK with a terminating zero. False, with `error` set, on a line it cannot
// read.
bool LoadRegistryFile(const std::string& bytes, std::string* error);

}  // namespace zipsetup::sim
