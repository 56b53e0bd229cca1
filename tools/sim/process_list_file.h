// The running processes given to the simulator: one "PID NAME" a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::sim {

// How a program with a window answers a request to close.
enum class CloseBehaviour {
    NoWindow,  // nothing to ask: it can only be ended
    Closes,    // it saves its work and ends
    Stays,     // it keeps running (unsaved work it will not give up)
};

struct ListedProcess {
    std::uint32_t id = 0;
    Text name;  // GBK
    CloseBehaviour behaviour = CloseBehaviour::NoWindow;
    Text windowTitle;  // GBK
};

// UTF-8 lines "PID NAME", optionally followed by "|closes" or "|stays" (the
// program has a window) and "|TITLE" (that window's title, which may hold
// anything but a line end); blank lines and lines starting with '#' are
// skipped. The name is what lies between the one space and the first "|"
// (it may hold spaces; a file name cannot hold "|").
bool ParseProcessList(const std::string& text, std::vector<ListedProcess>* processes,
                      std::string* error);

}  // namespace zipsetup::sim
