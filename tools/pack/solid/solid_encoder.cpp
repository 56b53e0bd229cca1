#include "tools/pack/solid/solid_encoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lzma-sdk/Alloc.h"
#include "lzma-sdk/Bra.h"
#include "lzma-sdk/Lzma2Enc.h"
#include "tools/pack/solid/solid_levels.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/support/pack_progress.h"

namespace zipsetup::pack {
namespace {

// The block's bytes of the archive as the encoder reads them: taken from
// the pieces, their CRC32 on the way, and for x86 code through the branch
// converter in a buffer (a call or jump whose operand crosses the buffer's
// end waits for the next fill; the block's last bytes, too short for one,
// go as they are, as the decoder leaves them).
struct BlockReader {
    ISeqInStream vt;  // first: the SDK passes a pointer to it
    const std::vector<ByteSpan>* archive;
    std::uint64_t next, end;  // the archive's offsets still to read
    std::size_t piece = 0;    // the piece holding `next`, from `pieceStart`
    std::uint64_t pieceStart = 0;
    std::uint32_t crc = 0;
    bool x86 = false;
    std::uint32_t x86State = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
    std::uint32_t bufferPosition = 0;  // the block's offset of buffer[0]
    std::vector<Byte> buffer;
    std::size_t filled = 0, converted = 0, delivered = 0;

    // Copies up to `room` bytes of the archive from `next`; the count.
    std::size_t Take(Byte* to, std::size_t room) {
        std::size_t got = 0;
        while (got < room && next < end) {
            while (next >= pieceStart + (*archive)[piece].size) pieceStart += (*archive)[piece++].size;
            const ByteSpan& span = (*archive)[piece];
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({room - got, end - next, pieceStart + span.size - next}));
            std::memcpy(to + got, span.data + (next - pieceStart), n);
            crc = lzma_crc32(to + got, n, crc);
            got += n;
            next += n;
        }
        return got;
    }

    void Refill() {
        std::memmove(buffer.data(), buffer.data() + converted, filled - converted);
        bufferPosition += static_cast<std::uint32_t>(converted);
        filled -= converted;
        converted = delivered = 0;
        filled += Take(buffer.data() + filled, buffer.size() - filled);
        const Byte* done = z7_BranchConvSt_X86_Enc(buffer.data(), filled, bufferPosition, &x86State);
        converted = next == end ? filled : static_cast<std::size_t>(done - buffer.data());
    }

    static SRes Read(ISeqInStreamPtr stream, void* to, std::size_t* size) {
        BlockReader* self = reinterpret_cast<BlockReader*>(const_cast<ISeqInStream*>(stream));
        if (!self->x86) {
            *size = self->Take(static_cast<Byte*>(to), *size);
            AddProgress(0, *size);
            return SZ_OK;
        }
        if (self->delivered == self->converted && (self->next < self->end || self->filled > self->converted))
            self->Refill();
        const std::size_t n = std::min(*size, self->converted - self->delivered);
        std::memcpy(to, self->buffer.data() + self->delivered, n);
        self->delivered += n;
        *size = n;
        AddProgress(0, n);
        return SZ_OK;
    }
};

struct Output {
    ISeqOutStream vt;  // first: the SDK passes a pointer to it
    Bytes* bytes;

    static std::size_t Write(ISeqOutStreamPtr stream, const void* data, std::size_t size) {
        const Output* self = reinterpret_cast<const Output*>(stream);
        self->bytes->append(static_cast<const char*>(data), size);
        return size;
    }
};

std::string Problem(SRes rc) {
    switch (rc) {
        case SZ_ERROR_MEM: return "out of memory";
        case SZ_ERROR_THREAD: return "cannot start its threads";
        default: return "error " + std::to_string(rc);
    }
}

}  // namespace

Lzma2BlockEncoder::Lzma2BlockEncoder() : encoder_(Lzma2Enc_Create(&g_Alloc, &g_BigAlloc)) {
    if (!encoder_) throw OutputError("solid stream: cannot start the compressor (out of memory)");
}

Lzma2BlockEncoder::~Lzma2BlockEncoder() { Lzma2Enc_Destroy(static_cast<CLzma2EncHandle>(encoder_)); }

std::uint32_t Lzma2BlockEncoder::Encode(const std::vector<ByteSpan>& archive, std::uint64_t start, std::uint64_t size,
                                        const Lzma2BlockSettings& settings, Bytes* out) {
    CLzma2EncProps props;
    Lzma2EncProps_Init(&props);
    props.lzmaProps.dictSize = settings.dictionaryBytes;
    const SolidLevelSettings level = SolidLevel(settings.preset);
    props.lzmaProps.level = static_cast<int>(settings.preset < 9 ? settings.preset : 9);
    props.lzmaProps.lc = 3;
    props.lzmaProps.lp = 0;
    props.lzmaProps.pb = 2;
    props.lzmaProps.algo = level.normal ? 1 : 0;
    props.lzmaProps.btMode = level.binaryTree ? 1 : 0;
    props.lzmaProps.numHashBytes = level.hashBytes;
    // Level 9's own nice length and depth can be set (SolidSettings).
    const bool nine = settings.preset >= 9;
    props.lzmaProps.fb = static_cast<int>(nine ? settings.niceLength : level.niceLength);
    props.lzmaProps.mc = nine ? settings.depth : level.depth;  // 0: 16 + fb / 2, the encoder's own
    // Always the two-thread match finder: it finds other matches than the
    // one-thread one, so its use must not depend on the cores.
    props.lzmaProps.numThreads = 2;
    // One LZMA2 stream from the block's start to its end.
    props.blockSize = LZMA2_ENC_PROPS_BLOCK_SIZE_SOLID;
    props.numBlockThreads_Max = 1;
    props.numTotalThreads = 2;
    CLzma2EncHandle encoder = static_cast<CLzma2EncHandle>(encoder_);
    SRes rc = Lzma2Enc_SetProps(encoder, &props);
    if (rc != SZ_OK) throw OutputError("solid stream: compressor settings refused (" + Problem(rc) + ")");
    Lzma2Enc_SetDataSize(encoder, size);

    BlockReader reader{};
    reader.vt.Read = &BlockReader::Read;
    reader.archive = &archive;
    reader.next = start;
    reader.end = start + size;
    reader.x86 = settings.x86;
    if (settings.x86) reader.buffer.resize(1u << 20);
    Output output{{&Output::Write}, out};
    rc = Lzma2Enc_Encode2(encoder, &output.vt, nullptr, nullptr, &reader.vt, nullptr, 0, nullptr);
    if (rc != SZ_OK) throw OutputError("solid stream: compression failed (" + Problem(rc) + ")");
    if (reader.next != reader.end) throw OutputError("solid stream: the compressor stopped early");
    return reader.crc;
}

}  // namespace zipsetup::pack
