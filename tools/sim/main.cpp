// zipsetup-sim: try an installer without Windows.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/sim/simulator.h"

int main(int argc, char** argv) {
    using namespace zipsetup::sim;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kSimUsage;
        return 0;
    }
    SimOptions options;
    std::string error;
    if (!ParseSimArguments(arguments, &options, &error)) {
        std::cerr << "zipsetup-sim: " << error << "\n" << kSimUsage;
        return 2;
    }
    const int exitCode = RunSimulator(
        options, [](const std::string& line) { std::cout << line << '\n' << std::flush; }, &error);
    if (!error.empty()) std::cerr << "zipsetup-sim: " << error << "\n";
    // The status holds 8 bits: the "end" line has the whole code.
    return exitCode & 0xFF;
}
