#include "tools/pack/zip_compress.h"

#include <zlib.h>

#include <algorithm>

#include "tools/pack/pack_error.h"

namespace zipsetup::pack {
namespace {

std::uint32_t Crc32(ByteSpan data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    while (done < data.size) {
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(data.size - done, 1u << 30));
        crc = crc32(crc, data.data + done, piece);
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// Raw deflate (no zlib header), as ZIP members hold it.
Bytes Deflate(ByteSpan data) {
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OutputError("cannot start the compressor");
    constexpr std::size_t kPiece = 1u << 30;  // zlib counts in 32-bit units
    Bytes out(data.size / 2 + 65536, '\0');
    std::size_t consumed = 0;
    for (;;) {
        if (stream.avail_in == 0 && consumed < data.size) {
            const std::size_t piece = std::min(data.size - consumed, kPiece);
            stream.next_in = const_cast<Bytef*>(data.data + consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        const int flush = consumed == data.size ? Z_FINISH : Z_NO_FLUSH;
        const std::size_t produced = static_cast<std::size_t>(stream.total_out);
        if (out.size() - produced < 65536) out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        stream.avail_out = static_cast<uInt>(std::min(out.size() - produced, kPiece));
        const int rc = deflate(&stream, flush);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&stream);
            throw OutputError("compression failed");
        }
    }
    out.resize(static_cast<std::size_t>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

}  // namespace

void CompressMemberData(ByteSpan uncompressed, bool avoidStoring, ZipMember* member) {
    member->uncompressedSize = uncompressed.size;
    member->crc = Crc32(uncompressed);
    Bytes deflated = uncompressed.empty() ? Bytes() : Deflate(uncompressed);
    if (uncompressed.empty() || (deflated.size() >= uncompressed.size && !avoidStoring)) {
        member->method = 0;
        member->level = 0;
        member->data = uncompressed.ToBytes();
    } else {
        member->method = Z_DEFLATED;
        member->level = kDeflateLevel;
        member->data = std::move(deflated);
    }
}

}  // namespace zipsetup::pack
