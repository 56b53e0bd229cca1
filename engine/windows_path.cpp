/*
 * Scans path bytes once for true separators, then cuts the components out between the offsets
 * found.
 */
#include "engine/windows_path.h"

namespace zipsetup {

std::vector<std::size_t> PathSeparatorOffsets(const Text& path) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < path.size();) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // The bytes 81 5C 5C give only offset 2; a lead byte at the very end has no partner and
        // advances by one.
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (byte == '\\') offsets.push_back(i);
        ++i;
    }
    return offsets;
}

std::vector<Text> PathComponents(const Text& path) {
    std::vector<Text> components;
    std::size_t begin = 0;
    for (std::size_t separator : PathSeparatorOffsets(path)) {
        components.push_back(path.substr(begin, separator - begin));
        begin = separator + 1;
    }
    // Runs even with no separator, so the result is never empty: "a\" gives "a" and "".
    components.push_back(path.substr(begin));
    return components;
}

}  // namespace zipsetup
