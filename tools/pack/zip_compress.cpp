#include "tools/pack/zip_compress.h"

#include <zlib.h>

#include <algorithm>

#include "tools/pack/pack_error.h"
#include "tools/pack/package_checks.h"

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
Bytes Deflate(ByteSpan data, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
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

// Deflate with one block of fixed Huffman codes for literals only: every
// byte becomes a code of 8 or 9 bits, bit-reversed and packed across byte
// boundaries, so no run of the input appears as it is, which zlib's stored
// blocks would do.
Bytes DeflateLiteralsOnly(ByteSpan data) {
    Bytes out;
    out.reserve(data.size + data.size / 8 + 8);
    std::uint32_t bits = 0;  // pending bits, least significant first
    int count = 0;
    auto put = [&](std::uint32_t value, int length) {
        bits |= value << count;
        count += length;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // Huffman codes go out most significant bit first.
    auto putCode = [&](std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);  // last block
    put(1, 2);  // fixed Huffman codes
    for (std::uint8_t byte : data) {
        if (byte < 144)
            putCode(0x30u + byte, 8);
        else
            putCode(0x190u + (byte - 144u), 9);
    }
    putCode(0, 7);  // end of block
    if (count > 0) out += static_cast<char>(bits & 0xFF);
    return out;
}

// Fills the member as CompressMemberData does, except the data of a member
// that is stored: false then, and the caller gives it the uncompressed bytes.
bool CompressUnlessStored(ByteSpan uncompressed, ZipMember* member) {
    member->uncompressedSize = uncompressed.size;
    member->crc = Crc32(uncompressed);
    const bool holdsMarker = ContainsPackageMarker(uncompressed);
    Bytes deflated = uncompressed.empty() ? Bytes() : Deflate(uncompressed, Z_DEFAULT_STRATEGY);
    if (uncompressed.empty() || (deflated.size() >= uncompressed.size && !holdsMarker)) {
        member->method = 0;
        member->level = 0;
        return false;
    }
    if (holdsMarker && ContainsPackageMarker(ByteSpan(deflated))) deflated = DeflateLiteralsOnly(uncompressed);
    member->method = Z_DEFLATED;
    member->level = kDeflateLevel;
    member->data = std::move(deflated);
    return true;
}

}  // namespace

void CompressMemberData(ByteSpan uncompressed, ZipMember* member) {
    if (!CompressUnlessStored(uncompressed, member)) member->data = uncompressed.ToBytes();
}

void CompressMemberData(Bytes&& uncompressed, ZipMember* member) {
    if (!CompressUnlessStored(ByteSpan(uncompressed), member)) member->data = std::move(uncompressed);
}

}  // namespace zipsetup::pack
