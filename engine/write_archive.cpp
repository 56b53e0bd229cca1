#include "engine/write_archive.h"

#include <lzma.h>

#include <algorithm>
#include <vector>

#include "engine/file_attributes.h"
#include "engine/owned_handles.h"
#include "package/archive_form.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The packer's dictionaries are at most 64 MiB; a stream asking for more
// than this is not one of ours.
constexpr std::uint64_t kDecoderMemoryLimit = 128ull << 20;
constexpr std::size_t kPieceBytes = 256 * 1024;
// A ZIP archive is copied as it is, in pieces large enough to cost nothing.
constexpr std::size_t kCopyPieceBytes = 4 * 1024 * 1024;

// A stream that cannot be decoded (damaged, or a dictionary this process
// cannot allocate) is the package's fault; a piece that cannot be written
// is the file's.
ArchiveWrite DecodeInto(platform::WriteFileHandle* file, ByteSpan stream, WriteCancelCheck cancelled) {
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, kDecoderMemoryLimit, 0) != LZMA_OK) return ArchiveWrite::StreamDamaged;
    const LzmaStreamEnd ends{&decoder};
    std::vector<std::uint8_t> piece(kPieceBytes);
    decoder.next_in = stream.data;
    decoder.avail_in = stream.size;
    ArchiveWrite result = ArchiveWrite::StreamDamaged;
    for (;;) {
        if (cancelled()) return ArchiveWrite::Cancelled;
        decoder.next_out = piece.data();
        decoder.avail_out = piece.size();
        const lzma_ret rc = lzma_code(&decoder, LZMA_FINISH);
        const std::size_t produced = piece.size() - decoder.avail_out;
        if (produced && !platform::WriteToFile(file, piece.data(), produced)) {
            result = ArchiveWrite::NotWritten;
            break;
        }
        if (rc != LZMA_OK && rc != LZMA_STREAM_END) break;
        // Nothing may follow the stream: the field is the stream.
        if (rc == LZMA_STREAM_END) {
            if (decoder.avail_in == 0) result = ArchiveWrite::Written;
            break;
        }
    }
    return result;
}

}  // namespace

ArchiveWrite WriteArchiveFile(const Text& path, ByteSpan archive, bool* partialDeleted,
                              WriteCancelCheck cancelled) {
    if (partialDeleted) *partialDeleted = false;
    if (path.empty()) return ArchiveWrite::NotWritten;
    OwnedWriteFile file(platform::CreateFileForWriting(path, kFileAttributeNormal));
    if (!file) return ArchiveWrite::NotWritten;
    ArchiveWrite result = ArchiveWrite::Written;
    if (IsSolidArchive(archive)) {
        result = DecodeInto(file.get(), archive, cancelled);
    } else {
        for (std::size_t done = 0; done < archive.size && result == ArchiveWrite::Written; done += kCopyPieceBytes) {
            const std::size_t size = std::min(kCopyPieceBytes, archive.size - done);
            if (cancelled()) {
                result = ArchiveWrite::Cancelled;
            } else if (!platform::WriteToFile(file.get(), archive.data + done, size)) {
                result = ArchiveWrite::NotWritten;
            }
        }
    }
    file.reset();
    if (result != ArchiveWrite::Written) {
        const bool deleted = platform::DeleteFile(path);
        if (partialDeleted) *partialDeleted = deleted;
    }
    return result;
}

}  // namespace zipsetup
