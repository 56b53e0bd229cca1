#include "platform/long_paths.h"

#include <vector>

namespace zipsetup::platform {

namespace {

constexpr char kExtendedPrefix[] = "\\\\?\\";
constexpr char kExtendedUncPrefix[] = "\\\\?\\UNC\\";

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The components after `start`, split at "\" and "/" (stepping over
// two-byte characters, whose second byte may be 0x5C).
std::vector<Text> Components(const Text& path, std::size_t start) {
    std::vector<Text> components(1);
    for (std::size_t i = start; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            components.back() += path.substr(i++, 2);
        } else if (c == '\\' || c == '/') {
            components.emplace_back();
        } else {
            components.back() += path[i];
        }
    }
    return components;
}

// Joins the components below `root` ("C:" or "server\share"), "." and ".."
// resolved, empty ones dropped; ".." stops at the root.
Text Resolved(const std::vector<Text>& components, std::size_t rootCount) {
    std::vector<Text> kept;
    for (std::size_t i = rootCount; i < components.size(); ++i) {
        const Text& component = components[i];
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    Text path;
    for (const Text& component : kept) path += "\\" + component;
    return path;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::size_t WindowsPathLength(const Text& path) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < path.size(); ++i, ++units)
        if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
    return units;
}

bool IsExtendedLengthPath(const Text& path) { return path.compare(0, 4, kExtendedPrefix) == 0; }

Text ExtendedLengthPath(const Text& path) {
    if (IsExtendedLengthPath(path) || WindowsPathLength(path) < kMaxPlainFolderPath) return path;
    const bool drive = path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]) &&
                       ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
    if (drive) return kExtendedPrefix + path.substr(0, 2) + Resolved(Components(path, 2), 0);
    const bool unc = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
    if (!unc) return path;  // relative, or rooted on the current drive: as it is
    const std::vector<Text> components = Components(path, 2);
    if (components.size() < 2 || components[0].empty() || components[1].empty()) return path;
    return kExtendedUncPrefix + components[0] + "\\" + components[1] + Resolved(components, 2);
}

Text WithoutExtendedPrefix(const Text& path) {
    if (path.compare(0, 8, kExtendedUncPrefix) == 0) return "\\\\" + path.substr(8);
    return IsExtendedLengthPath(path) ? path.substr(4) : path;
}

}  // namespace zipsetup::platform
