#include "engine/directories.h"

#include <vector>

#include "common/gbk_characters.h"
#include "platform/platform.h"

namespace zipsetup {

bool CreateDirectoryLevels(const Text& path, std::vector<Text>* made) {
    // Levels end at each separator and at the end of the path.
    std::vector<std::size_t> ends;
    std::size_t offset = 0;
    for (const Text& part : SplitGbk(path, "\\")) {
        offset += part.size();
        ends.push_back(offset);
        ++offset;  // the separator
    }

    // Parts that are not directories to create: "C:", the empty text before
    // a leading backslash, and a UNC server and share.
    std::size_t firstLevel = 0;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        firstLevel = 4;  // "", "", server, share
    } else if (path.size() >= 2 && path[1] == ':') {
        firstLevel = 1;
    }
    for (std::size_t i = firstLevel; i < ends.size(); ++i) {
        const std::size_t end = ends[i];
        if (end == 0) continue;
        if (i > 0 && end == ends[i - 1] + 1) continue;  // empty level ("a\\b", trailing "\")
        const Text level = path.substr(0, end);
        if (platform::FileExists(level)) continue;
        if (!platform::CreateDirectory(level)) return false;
        if (made) made->push_back(level);
    }
    return true;
}

}  // namespace zipsetup
