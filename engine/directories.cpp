#include "engine/directories.h"

#include <vector>

#include "common/gbk_characters.h"
#include "common/text.h"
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

Text NearestExistingFolder(const Text& path) {
    Text level = path;
    while (!level.empty()) {
        while (level.size() > 1 && LastByte(level) == '\\') level.pop_back();
        if (level == "\\") return Text();  // what is left of a UNC name
        // "C:" alone is the current folder on that drive: its root is meant.
        const Text probe = level.size() == 2 && level[1] == ':' ? level + "\\" : level;
        // GetFileAttributes, which unlike FindFirstFile also sees a root.
        const std::uint32_t attributes = platform::FileAttributes(probe);
        if (attributes != platform::kNoFileAttributes && (attributes & platform::kAttributeDirectory) != 0) return probe;
        const std::int64_t separator = ReverseFindText(level, "\\");
        if (separator < 1) return Text();
        level = level.substr(0, static_cast<std::size_t>(separator - 1));
    }
    return Text();
}

}  // namespace zipsetup
