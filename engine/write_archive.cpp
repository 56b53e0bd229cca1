#include "engine/write_archive.h"

#include <lzma.h>

#include <vector>

#include "engine/file_attributes.h"
#include "engine/write_file_bytes.h"
#include "package/archive_form.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The packer's dictionaries are at most 64 MiB; a stream asking for more
// than this is not one of ours.
constexpr std::uint64_t kDecoderMemoryLimit = 128ull << 20;
constexpr std::size_t kPieceBytes = 256 * 1024;

bool DecodeInto(platform::WriteFileHandle* file, ByteSpan stream) {
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, kDecoderMemoryLimit, 0) != LZMA_OK) return false;
    std::vector<std::uint8_t> piece(kPieceBytes);
    decoder.next_in = stream.data;
    decoder.avail_in = stream.size;
    bool ok = false;
    for (;;) {
        decoder.next_out = piece.data();
        decoder.avail_out = piece.size();
        const lzma_ret rc = lzma_code(&decoder, LZMA_FINISH);
        const std::size_t produced = piece.size() - decoder.avail_out;
        if ((rc != LZMA_OK && rc != LZMA_STREAM_END) ||
            (produced && !platform::WriteToFile(file, piece.data(), produced)))
            break;
        // Nothing may follow the stream: the field is the stream.
        if (rc == LZMA_STREAM_END) {
            ok = decoder.avail_in == 0;
            break;
        }
    }
    lzma_end(&decoder);
    return ok;
}

}  // namespace

int WriteArchiveFile(const Text& path, ByteSpan archive) {
    if (!IsSolidArchive(archive)) return WriteFileBytes(path, archive);
    if (path.empty()) return 0;
    platform::WriteFileHandle* file = platform::CreateFileForWriting(path, kFileAttributeNormal);
    if (!file) return 0;
    const bool ok = DecodeInto(file, archive);
    platform::CloseFile(file);
    return ok ? 1 : 0;
}

}  // namespace zipsetup
