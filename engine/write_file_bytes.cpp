#include "engine/write_file_bytes.h"

#include "common/gbk_texts.h"
#include "engine/file_attributes.h"
#include "engine/owned_handles.h"
#include "platform/platform.h"

namespace zipsetup {

int WriteFileBytes(const Text& path, ByteSpan bytes) {
    if (path.empty()) return 0;
    const OwnedWriteFile file(platform::CreateFileForWriting(path, kFileAttributeNormal));
    if (!file) return 0;
    return bytes.empty() || platform::WriteToFile(file.get(), bytes.data, bytes.size) ? 1 : 0;
}

Text TemporaryArchivePath(const Text& installDir, const Text& softwareName) {
    // installDir must already end in a backslash, or its last folder name would run into
    // softwareName.
    return installDir + softwareName + texts::kArchiveSuffix;
}

}  // namespace zipsetup
