// Writing a seed file for the seed makers; any failure ends the program, as
// a seed corpus with a file missing would fuzz less than it says.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/bytes.h"

namespace zipsetup::fuzz {

inline void WriteSeedFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace zipsetup::fuzz
