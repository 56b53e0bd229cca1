// minizip's file functions over a byte string in memory, so archives are
// made and read without temporary files (and without minizip's narrow file
// names, which cannot hold every path on Windows).
#pragma once

#include <cstdint>

#include <ioapi.h>

#include "common/bytes.h"

namespace zipsetup::pack {

struct MemoryZipFile {
    Bytes data;
    // When set, the file is these bytes, read in place and never written.
    ByteSpan borrowed;
    std::uint64_t position = 0;
};

// File functions whose every open() returns `file`.
zlib_filefunc64_def MemoryFileFunctions(MemoryZipFile* file);

}  // namespace zipsetup::pack
