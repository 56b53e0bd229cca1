// The few things the packaging tool needs from the operating system beyond
// std::filesystem: its own location, arguments and console as UTF-8, and a
// file's modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zipsetup::pack {

// Paths travel through the tool as UTF-8 text.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The command-line arguments as UTF-8 (on Windows taken from the wide
// command line, so that any name survives).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Lets UTF-8 output show correctly on a Windows console.
void PrepareConsole();

// True when stderr is a terminal (a console on Windows), where progress
// is shown without being asked for.
bool StderrIsTerminal();

// The tool's own executable file; empty when it cannot be found.
std::filesystem::path OwnExecutablePath();

// Seconds since 1970-01-01 UTC of the last modification.
bool FileModificationTime(const std::filesystem::path& path, std::int64_t* seconds);

}  // namespace zipsetup::pack
