/*
 * Lets minizip read an archive through an ArchiveFile, which is read by absolute offset. OpenFile
 * allocates an ArchiveStream, the later callbacks receive it as their stream handle, and CloseFile
 * frees it. Reading and seeking move only the stream's own position, so reads made directly
 * through the shared ArchiveFile do not disturb minizip's place.
 */
#include "engine/zip_file_io.h"

#include <cstdint>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// minizip's view of the archive: a position of its own over the shared file.
struct ArchiveStream {
    ArchiveFile file;
    std::int64_t position = 0;
    explicit ArchiveStream(std::FILE* opened) : file(opened) {}
};

ArchiveStream* AsStream(voidpf stream) { return static_cast<ArchiveStream*>(stream); }

voidpf ZCALLBACK OpenFile(voidpf opened, const void* fileName, int mode) {
    // The archive is only ever read.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !fileName) {
        return nullptr;
    }
    std::FILE* file = platform::OpenFileForReading(Text(static_cast<const char*>(fileName)));
    if (!file) return nullptr;
    auto* stream = new ArchiveStream(file);
    // Points into the stream just allocated, so it dangles once CloseFile runs. A failed open
    // leaves the caller's pointer untouched.
    if (opened) *static_cast<ArchiveFile**>(opened) = &stream->file;
    return stream;
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
    ArchiveStream* archive = AsStream(stream);
    // A short read advances the position only by the bytes delivered.
    const std::size_t got = archive->file.ReadAt(archive->position, buffer, size);
    archive->position += static_cast<std::int64_t>(got);
    return static_cast<uLong>(got);
}

uLong ZCALLBACK WriteFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
    return static_cast<ZPOS64_T>(AsStream(stream)->position);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveStream* archive = AsStream(stream);
    // The offset arrives unsigned; the cast restores negative distances. With origin END in a
    // 100-byte file, 2^64 - 22 becomes -22 and the target 78.
    const auto distance = static_cast<std::int64_t>(offset);
    std::int64_t target = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: target = distance; break;
        case ZLIB_FILEFUNC_SEEK_CUR: target = archive->position + distance; break;
        case ZLIB_FILEFUNC_SEEK_END: {
            const std::int64_t size = archive->file.Size();
            if (size < 0) return -1;
            target = size + distance;
            break;
        }
        default: return -1;
    }
    // A refused seek keeps the old position; a target past the end is accepted.
    if (target < 0) return -1;
    archive->position = target;
    return 0;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) {
    delete AsStream(stream);
    return 0;
}

int ZCALLBACK FileError(voidpf, voidpf stream) { return AsStream(stream)->file.Failed() ? 1 : 0; }

}  // namespace

void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFile** opened) {
    functions->zopen64_file = OpenFile;
    functions->zread_file = ReadFile;
    functions->zwrite_file = WriteFile;
    functions->ztell64_file = TellFile;
    functions->zseek64_file = SeekFile;
    functions->zclose_file = CloseFile;
    functions->zerror_file = FileError;
    // minizip hands this back as each callback's first argument; only OpenFile uses it.
    functions->opaque = opened;
}

}  // namespace zipsetup
