// Writing a whole byte array to a file, and the temporary archive's name.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// Creates or overwrites the file (never creating directories) and writes all
// bytes with one write. 1 on success, else 0; a partly written file stays.
int WriteFileBytes(const Text& path, ByteSpan bytes);

// installDir + softwareName + "安装包文件.zip", with nothing in between.
Text TemporaryArchivePath(const Text& installDir, const Text& softwareName);

}  // namespace zipsetup
