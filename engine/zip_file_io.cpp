#include "engine/zip_file_io.h"

#include <cstdio>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The archive file with its read position kept here: the reader seeks to
// where it already is before every piece of member data, and asking the
// buffered file for its position costs a system call each time.
struct ArchiveStream {
    std::FILE* file;
    std::int64_t position;  // -1: not known (after a failed seek)
};

ArchiveStream* AsStream(voidpf stream) { return static_cast<ArchiveStream*>(stream); }

voidpf ZCALLBACK OpenFile(voidpf, const void* fileName, int mode) {
    // The archive is only ever read.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !fileName) {
        return nullptr;
    }
    std::FILE* file = platform::OpenFileForReading(Text(static_cast<const char*>(fileName)));
    return file ? new ArchiveStream{file, 0} : nullptr;
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
    ArchiveStream* archive = AsStream(stream);
    const std::size_t got = std::fread(buffer, 1, size, archive->file);
    if (archive->position >= 0) archive->position += static_cast<std::int64_t>(got);
    return static_cast<uLong>(got);
}

uLong ZCALLBACK WriteFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
    ArchiveStream* archive = AsStream(stream);
    if (archive->position < 0) archive->position = platform::TellFile(archive->file);
    return archive->position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(archive->position);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveStream* archive = AsStream(stream);
    int whence = SEEK_SET;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
        case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
        case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    // Already there: nothing to do.
    if (archive->position >= 0 && !std::ferror(archive->file) &&
        ((whence == SEEK_SET && static_cast<std::int64_t>(offset) == archive->position) ||
         (whence == SEEK_CUR && offset == 0))) {
        return 0;
    }
    if (platform::SeekFile(archive->file, static_cast<std::int64_t>(offset), whence) != 0) {
        archive->position = -1;
        return -1;
    }
    archive->position = whence == SEEK_SET ? static_cast<std::int64_t>(offset) : -1;
    return 0;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) {
    ArchiveStream* archive = AsStream(stream);
    const int result = std::fclose(archive->file);
    delete archive;
    return result;
}

int ZCALLBACK FileError(voidpf, voidpf stream) { return std::ferror(AsStream(stream)->file); }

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
