#include "tools/pack/zip/zip_compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/package_checks.h"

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

// Raw deflate (no zlib header), as ZIP members hold it. libdeflate
// compresses the whole member in one call, which is why members are read
// whole; one compressor per call keeps the workers apart.
Bytes Deflate(ByteSpan data, int level) {
    struct Compressor {
        libdeflate_compressor* handle;
        ~Compressor() { libdeflate_free_compressor(handle); }
    } compressor{libdeflate_alloc_compressor(level)};
    if (compressor.handle == nullptr) throw OutputError("cannot start the compressor (out of memory?)");
    Bytes out(libdeflate_deflate_compress_bound(compressor.handle, data.size), '\0');
    const std::size_t size =
        libdeflate_deflate_compress(compressor.handle, data.data, data.size, &out[0], out.size());
    if (size == 0) throw OutputError("compression failed");
    out.resize(size);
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
bool CompressUnlessStored(ByteSpan uncompressed, ZipMember* member, int level) {
    if ((level < kMinDeflateLevel && level != kStoreForSolid) || level > kMaxDeflateLevel)
        throw InputError("compression level " + std::to_string(level) + ": the levels are 0 to 12");
    member->uncompressedSize = uncompressed.size;
    member->crc = Crc32(uncompressed);
    if (level == kStoreForSolid) {
        member->method = 0;
        member->level = 0;
        return false;
    }
    const bool holdsMarker = ContainsPackageMarker(uncompressed);
    if (uncompressed.empty() || (level == 0 && !holdsMarker)) {
        member->method = 0;
        member->level = 0;
        return false;
    }
    Bytes deflated = level == 0 ? DeflateLiteralsOnly(uncompressed) : Deflate(uncompressed, level);
    if (deflated.size() >= uncompressed.size && !holdsMarker) {
        member->method = 0;
        member->level = 0;
        return false;
    }
    if (holdsMarker && ContainsPackageMarker(ByteSpan(deflated))) deflated = DeflateLiteralsOnly(uncompressed);
    member->method = Z_DEFLATED;
    member->level = std::min(level, 9);  // the header's flag bits know levels up to 9
    member->data = std::move(deflated);
    return true;
}

}  // namespace

void CompressMemberData(ByteSpan uncompressed, ZipMember* member, int level) {
    if (!CompressUnlessStored(uncompressed, member, level)) member->data = uncompressed.ToBytes();
}

void CompressMemberData(Bytes&& uncompressed, ZipMember* member, int level) {
    if (!CompressUnlessStored(ByteSpan(uncompressed), member, level)) member->data = std::move(uncompressed);
}

}  // namespace zipsetup::pack
