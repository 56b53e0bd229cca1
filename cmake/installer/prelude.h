// Included first into the installer's code (Windows builds), after the
// C++ runtime's configuration, changing two of its choices:
//  - std::string and std::wstring are instantiated in the installer's own
//    objects, built without exceptions and one section per function,
//    instead of taken from the runtime's prebuilt instantiations, whose
//    exception tables hold on to every member of both classes (libstdc++'s
//    own switch: -1 turns off its extern templates for basic_string only);
//  - snprintf is msvcrt's (through MinGW's wrapper that ends the text
//    within the buffer) rather than MinGW's own C99 printf with its
//    floating-point formatting: the installer formats only integers.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
#undef __USE_MINGW_ANSI_STDIO
#define __USE_MINGW_ANSI_STDIO 0
