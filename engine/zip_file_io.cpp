#include "engine/zip_file_io.h"

#include <cstdio>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

std::FILE* AsFile(voidpf stream) { return static_cast<std::FILE*>(stream); }

voidpf ZCALLBACK OpenFile(voidpf, const void* fileName, int mode) {
    // The archive is only ever read.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !fileName) {
        return nullptr;
    }
    return platform::OpenFileForReading(Text(static_cast<const char*>(fileName)));
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(std::fread(buffer, 1, size, AsFile(stream)));
}

uLong ZCALLBACK WriteFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
    const std::int64_t position = platform::TellFile(AsFile(stream));
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = SEEK_SET;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
        case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
        case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    return platform::SeekFile(AsFile(stream), static_cast<std::int64_t>(offset), whence) == 0 ? 0
                                                                                               : -1;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) { return std::fclose(AsFile(stream)); }

int ZCALLBACK FileError(voidpf, voidpf stream) { return std::ferror(AsFile(stream)); }

}  // namespace

void FillPlatformFileFunctions(zlib_filefunc64_def* functions) {
    functions->zopen64_file = OpenFile;
    functions->zread_file = ReadFile;
    functions->zwrite_file = WriteFile;
    functions->ztell64_file = TellFile;
    functions->zseek64_file = SeekFile;
    functions->zclose_file = CloseFile;
    functions->zerror_file = FileError;
    functions->opaque = nullptr;
}

}  // namespace zipsetup
