/*
 * Creates, fills and closes a file through the platform layer, and builds the archive path by
 * plain concatenation.
 */
#include "engine/write_file_bytes.h"

#include "common/gbk_texts.h"
#include "engine/file_attributes.h"
#include "platform/platform.h"

namespace zipsetup {

int WriteFileBytes(const Text& path, ByteSpan bytes) {
    if (path.empty()) return 0;
    platform::WriteFileHandle* file = platform::CreateFileForWriting(path, kFileAttributeNormal);
    if (!file) return 0;
    // An empty span skips the write and still counts as success.
    if (!bytes.empty() && !platform::WriteToFile(file, bytes.data, bytes.size)) {
        platform::CloseFile(file);
        return 0;
    }
    platform::CloseFile(file);
    return 1;
}

Text TemporaryArchivePath(const Text& installDir, const Text& softwareName) {
    // installDir must already end in a backslash, or its last folder name would run into
    // softwareName.
    return installDir + softwareName + texts::kArchiveSuffix;
}

}  // namespace zipsetup
