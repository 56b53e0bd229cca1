/*
 * Turns the text of a process list into ListedProcess records, one line at a time. Each line is
 * cut as UTF-8 at its first space and its first two bars, and the name and title are then
 * converted to GBK. Parsing stops at the first bad line; records from earlier lines are already in
 * `processes` by then, so the list is complete only when the result is true.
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
        // Blank and comment lines are counted too, so the number in an error matches what a text
        // editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        const std::string id = line.substr(0, space);
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(id.c_str(), &end, 10);
        // Split in UTF-8, where "|" is never part of another character.
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::size_t bar = rest.find('|');
        // For "12 a.exe|stays|Save?" the rest is "a.exe|stays|Save?": bar is 5, second is 11, the
        // behaviour is the 5 characters from 6, and the title starts at 12. Later bars belong to
        // the title.
        const std::size_t second = bar == std::string::npos ? bar : rest.find('|', bar + 1);
        const std::string behaviour =
            bar == std::string::npos ? std::string() : rest.substr(bar + 1, second == std::string::npos ? second : second - bar - 1);
        ListedProcess process;
        // `*end` refuses trailing text such as "12x"; the upper bound matters where unsigned long
        // has 64 bits.
        if (space == std::string::npos || id.empty() || *end != '\0' || parsed > 0xFFFFFFFFul ||
            !Utf8ToGbk(rest.substr(0, bar), &process.name)) {
            *error = "processes file line " + std::to_string(number) + ": expected PID NAME";
            return false;
        }
        if (bar != std::string::npos && behaviour != "closes" && behaviour != "stays") {
            *error = "processes file line " + std::to_string(number) + ": expected |closes or |stays after the name";
            return false;
        }
        if (second != std::string::npos && !Utf8ToGbk(rest.substr(second + 1), &process.windowTitle)) {
            *error = "processes file line " + std::to_string(number) + ": a window title GBK cannot hold";
            return false;
        }
        process.id = static_cast<std::uint32_t>(parsed);
        if (bar != std::string::npos)
            process.behaviour = behaviour == "closes" ? CloseBehaviour::Closes : CloseBehaviour::Stays;
        processes->push_back(process);
    }
    return true;
}

}  // namespace zipsetup::sim
