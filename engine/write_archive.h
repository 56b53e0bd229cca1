// Writing the archive field to the temporary archive file: a ZIP archive as
// it is, the solid form decompressed on the way to the file.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// 1 on success, else 0, as WriteFileBytes. The solid form is decoded in
// pieces straight into the file, so the decoder's dictionary is the only
// large buffer; a damaged stream is a failed write, and what was written
// of it stays.
int WriteArchiveFile(const Text& path, ByteSpan archive);

}  // namespace zipsetup
