/*
 * Lets minizip read and write an archive in memory through its file callbacks. The MemoryZipFile
 * serves as both the opaque pointer and the stream, and its single position is shared by reading,
 * writing and seeking, so one open archive at a time can use it.
 */
#include "tools/pack/zip/zip_memory_io.h"

#include <algorithm>
#include <cstring>

namespace zipsetup::pack {
namespace {

MemoryZipFile* AsFile(voidpf stream) { return static_cast<MemoryZipFile*>(stream); }

// Borrowed bytes take precedence over the object's own data.
ByteSpan Contents(const MemoryZipFile* file) { return file->borrowed.data ? file->borrowed : ByteSpan(file->data); }

// Only the position is reset; existing data stays, whatever the mode.
voidpf ZCALLBACK Open(voidpf opaque, const void* /*filename*/, int /*mode*/) {
    AsFile(opaque)->position = 0;
    return opaque;
}

uLong ZCALLBACK Read(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
    MemoryZipFile* file = AsFile(stream);
    const ByteSpan contents = Contents(file);
    // Seek can leave the position past the end; without this test the subtraction below would
    // wrap.
    if (file->position >= contents.size) return 0;
    const std::uint64_t available = contents.size - file->position;
    const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, available));
    std::memcpy(buf, contents.data + file->position, count);
    file->position += count;
    return count;
}

uLong ZCALLBACK Write(voidpf /*opaque*/, voidpf stream, const void* buf, uLong size) {
    MemoryZipFile* file = AsFile(stream);
    // Borrowed bytes are read-only; the short count reports the failure.
    if (file->borrowed.data) return 0;
    const std::uint64_t end = file->position + size;
    // Grows only when needed, so writing at an earlier position overwrites in place; a gap is
    // filled with zeros.
    if (end > file->data.size()) file->data.resize(static_cast<std::size_t>(end));
    std::memcpy(&file->data[static_cast<std::size_t>(file->position)], buf, size);
    file->position = end;
    return size;
}

ZPOS64_T ZCALLBACK Tell(voidpf /*opaque*/, voidpf stream) { return AsFile(stream)->position; }

long ZCALLBACK Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    MemoryZipFile* file = AsFile(stream);
    const std::uint64_t size = Contents(file).size;
    std::uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = file->position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = size; break;
        default: return -1;
    }
    const std::uint64_t target = base + offset;  // unsigned wrap covers negative offsets
    // With 100 bytes, -22 from the end gives 78. An offset of -101 wraps to a huge value and is
    // refused.
    if (target > size && origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    file->position = target;
    return 0;
}

int ZCALLBACK Close(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }
int ZCALLBACK Error(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

}  // namespace

// Stores the pointer without taking ownership, so `file` must outlive the archive handle.
zlib_filefunc64_def MemoryFileFunctions(MemoryZipFile* file) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = Open;
    functions.zread_file = Read;
    functions.zwrite_file = Write;
    functions.ztell64_file = Tell;
    functions.zseek64_file = Seek;
    functions.zclose_file = Close;
    functions.zerror_file = Error;
    functions.opaque = file;
    return functions;
}

}  // namespace zipsetup::pack
