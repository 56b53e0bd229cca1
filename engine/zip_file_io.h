// minizip's file functions over the platform layer's buffered read-only
// files, so the archive is opened by its GBK path like every other file.
#pragma once

#include <ioapi.h>

namespace zipsetup {

// Fills `functions` for unzOpen2_64; the file name passed to it is the
// archive's path as a zero-terminated GBK text.
void FillPlatformFileFunctions(zlib_filefunc64_def* functions);

}  // namespace zipsetup
