/*
 * Parses a text with one "PID NAME" per line into ids and GBK names, skipping empty lines and "#"
 * comments and stopping at the first bad line.
 */
#include "tools/sim/process_list_file.h"

#include <cstdlib>
#include <sstream>

#include "platform/codepage.h"

namespace zipsetup::sim {

bool ParseProcessList(const std::string& text, std::vector<ListedProcess>* processes,
                      std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Skipped lines count too, so the number matches the text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the first space separates: "12 my app.exe" gives 12 and "my app.exe".
        const std::size_t space = line.find(' ');
        const std::string id = line.substr(0, space);
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(id.c_str(), &end, 10);
        ListedProcess process;
        if (space == std::string::npos || id.empty() || *end != '\0' || parsed > 0xFFFFFFFFul ||
            !Utf8ToGbk(line.substr(space + 1), &process.name)) {
            *error = "processes file line " + std::to_string(number) + ": expected PID NAME";
            // Processes from earlier lines stay in the list.
            return false;
        }
        process.id = static_cast<std::uint32_t>(parsed);
        processes->push_back(process);
    }
    return true;
}

}  // namespace zipsetup::sim
