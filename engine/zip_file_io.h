// minizip's file functions over the platform layer's read-only files, so the
// archive is opened by its GBK path like every other file, and read through
// an ArchiveFile.
#pragma once

#include <ioapi.h>

#include "engine/archive_file.h"

namespace zipsetup {

// Fills `functions` for unzOpen2_64; the file name passed to it is the
// archive's path as a zero-terminated GBK text. When the archive opens,
// `*opened` is set to its ArchiveFile, which lives until unzClose: the
// extraction reads member data through it too.
void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFile** opened);

}  // namespace zipsetup
