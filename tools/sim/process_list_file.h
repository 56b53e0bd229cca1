// The running processes given to the simulator: one "PID NAME" a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::sim {

struct ListedProcess {
    std::uint32_t id = 0;
    Text name;  // GBK
};

// UTF-8 lines; blank lines and lines starting with '#' are skipped. The name
// is the rest of the line after the one space (it may hold spaces).
bool ParseProcessList(const std::string& text, std::vector<ListedProcess>* processes,
                      std::string* error);

}  // namespace zipsetup::sim
