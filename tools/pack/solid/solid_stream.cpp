/*
 * Packs an archive into one XZ stream and unpacks such a stream. CompressSolid has PlanBlocks cut
 * the segments into blocks, lets workers encode them with EncodeBlock, then joins the results in
 * archive order between the stream header and the index and footer. A shared atomic counter gives
 * each block to one worker, which alone writes to it, so the blocks need no lock. DecompressSolid
 * decodes a whole stream in memory and refuses damaged, short or overlong input.
 */
#include "tools/pack/solid/solid_stream.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tools/pack/support/pack_error.h"
#include "tools/pack/support/pack_progress.h"
#include "tools/pack/solid/solid_encoder.h"
#include "tools/pack/support/parallel_work.h"
#include "tools/pack/support/usable_cores.h"

namespace zipsetup::pack {
namespace {

struct Block {
    std::uint64_t start = 0, size = 0;
    bool x86 = false;
    Bytes encoded;
    lzma_vli unpaddedSize = 0;
};

// Segments give only their ends, each starting where the one before stopped: ends 40 and 100 make
// 0-40 and 40-100. No block spans two segments, since a block has a single filter chain.
std::vector<Block> PlanBlocks(std::uint64_t total, const std::vector<SolidSegment>& segments,
                              const SolidSettings& settings, unsigned threads) {
    std::vector<Block> blocks;
    std::uint64_t start = 0;
    for (const SolidSegment& segment : segments) {
        if (segment.end < start || segment.end > total) throw OutputError("solid stream: segments out of order");
        const std::uint64_t size = segment.end - start;
        if (size == 0) continue;
        // Equal pieces: one per core above the parallel size, none above the largest block.
        std::uint64_t pieces = size > settings.parallelAbove ? threads : 1;
        // Rounded up, so no piece exceeds the limit: 10 bytes with a limit of 4 make pieces of 3,
        // 3 and 4. A limit of 0 means none.
        if (settings.maxBlockBytes) pieces = std::max(pieces, (size + settings.maxBlockBytes - 1) / settings.maxBlockBytes);
        for (std::uint64_t i = 0; i < pieces; ++i) {
            // Multiplying before dividing makes one piece's end the next one's start and the last
            // end exactly the segment's, so no remainder is lost.
            const std::uint64_t from = start + size * i / pieces, to = start + size * (i + 1) / pieces;
            blocks.push_back({from, to - from, segment.x86, Bytes(), 0});
        }
        start = segment.end;
    }
    if (start != total) throw OutputError("solid stream: the segments do not cover the archive");
    return blocks;
}

// The block: its header (liblzma's), the LZMA2 data of the SDK's encoder,
// the padding to four bytes and the CRC32 of the block's bytes. The encoder
// is the worker's own, kept from one block to the next.
void EncodeBlock(const std::vector<ByteSpan>& archive, const SolidSettings& settings, Block* block,
                 Lzma2BlockEncoder* encoder) {
    // A dictionary larger than the data only costs the installer memory.
    std::uint32_t dictionary = 4096;
    while (dictionary < block->size && dictionary < settings.dictionaryBytes) dictionary *= 2;
    // Doubling can overshoot a limit that is no power of two: under a limit of 6000, 4096 becomes
    // 8192 and is cut back here.
    dictionary = std::min(dictionary, settings.dictionaryBytes);
    lzma_options_lzma lzma;
    // These options serve the header alone, where LZMA2 records just its dictionary size; the data
    // itself comes from the SDK's encoder with its own settings.
    if (lzma_lzma_preset(&lzma, 9)) throw OutputError("solid stream: no LZMA2 preset");
    lzma.dict_size = dictionary;
    lzma_filter filters[3];
    int n = 0;
    // The chain must name what Encode does to the data, in that order, or a decoder would undo the
    // wrong steps. LZMA2 has to come last.
    if (block->x86) filters[n++] = {LZMA_FILTER_X86, nullptr};
    filters[n++] = {LZMA_FILTER_LZMA2, &lzma};
    filters[n] = {LZMA_VLI_UNKNOWN, nullptr};

    lzma_block header{};
    header.version = 0;
    header.check = LZMA_CHECK_CRC32;
    header.filters = filters;
    header.compressed_size = LZMA_VLI_UNKNOWN;
    header.uncompressed_size = block->size;
    if (lzma_block_header_size(&header) != LZMA_OK) throw OutputError("solid stream: block header failed");
    block->encoded.resize(header.header_size);
    if (lzma_block_header_encode(&header, reinterpret_cast<std::uint8_t*>(&block->encoded[0])) != LZMA_OK)
        throw OutputError("solid stream: block header failed");

    Lzma2BlockSettings lzma2;
    lzma2.dictionaryBytes = dictionary;
    lzma2.niceLength = settings.niceLength;
    lzma2.depth = settings.depth;
    lzma2.x86 = block->x86;
    lzma2.preset = settings.preset;
    // Encode appends behind the header already in place. Its CRC is of the bytes before the x86
    // converter, which is what XZ checks after decoding.
    const std::uint32_t crc = encoder->Encode(archive, block->start, block->size, lzma2, &block->encoded);
    const std::size_t compressed = block->encoded.size() - header.header_size;
    // 10 compressed bytes get 2 zeros; 12 get none, thanks to the outer remainder. The header's
    // size is a multiple of four already.
    block->encoded.append((4 - compressed % 4) % 4, '\0');
    for (int i = 0; i < 4; ++i) block->encoded += static_cast<char>(crc >> (8 * i) & 0xFF);
    // The index wants the size without padding: a 12-byte header, 10 bytes of data and the CRC
    // make 26, though the block takes 28.
    block->unpaddedSize = header.header_size + compressed + 4;
}

// What one worker's encoder takes for the largest block's dictionary: the
// binary-tree match finder's tables (about 11.5 bytes a dictionary byte),
// its window and buffers.
std::uint64_t EncoderMemory(const std::vector<Block>& blocks, const SolidSettings& settings) {
    std::uint64_t largest = 0;
    for (const Block& block : blocks) largest = std::max(largest, block.size);
    const std::uint64_t dictionary = std::min<std::uint64_t>(largest, settings.dictionaryBytes);
    // 23 / 2 is 11.5 in whole numbers: a 64 MiB dictionary is put at 736 + 16 = 752 MiB.
    return dictionary * 23 / 2 + (16u << 20);
}

void Append(Bytes* out, const std::uint8_t* bytes, std::size_t size) {
    out->append(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

Bytes CompressSolid(ByteSpan archive, const std::vector<SolidSegment>& segments, const SolidSettings& settings) {
    return CompressSolid(std::vector<ByteSpan>{archive}, segments, settings);
}

Bytes CompressSolid(const std::vector<ByteSpan>& archive, const std::vector<SolidSegment>& segments,
                    const SolidSettings& settings) {
    // PlanBlocks cuts large segments by this number, so the stream's bytes can depend on it;
    // setting `threads` takes the machine's cores out of that.
    const unsigned cores = settings.threads ? settings.threads : UsableCores();
    std::uint64_t archiveSize = 0;
    for (const ByteSpan& piece : archive) archiveSize += piece.size;
    std::vector<Block> blocks = PlanBlocks(archiveSize, segments, settings, cores);

    // Blocks on every core, the largest first, each worker with its own
    // encoder; the first failure is reported.
    std::vector<std::size_t> order(blocks.size());
    // Sorting indices leaves `blocks` in archive order, which the output needs. Starting the
    // largest first helps avoid one long block running alone at the end.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks[a].size > blocks[b].size; });
    std::atomic<std::size_t> next{0};
    const unsigned workers = EncodersThatFit(static_cast<unsigned>(std::min<std::size_t>(cores, blocks.size())),
                                             EncoderMemory(blocks, settings), AvailableMemory());
    BeginProgress("compressing", 0, archiveSize);
    RunOnEveryCore(workers, workers, [&](std::size_t) {
        Lzma2BlockEncoder encoder;
        for (std::size_t i = next++; i < order.size(); i = next++) EncodeBlock(archive, settings, &blocks[order[i]], &encoder);
    });
    EndProgress();

    lzma_stream_flags flags{};
    flags.version = 0;
    flags.check = LZMA_CHECK_CRC32;
    std::uint8_t header[LZMA_STREAM_HEADER_SIZE];
    if (lzma_stream_header_encode(&flags, header) != LZMA_OK) throw OutputError("solid stream: header failed");
    struct Index {
        lzma_index* handle = lzma_index_init(nullptr);
        ~Index() { lzma_index_end(handle, nullptr); }
    } index;
    if (!index.handle) throw OutputError("solid stream: out of memory");
    std::size_t total = sizeof header;
    for (const Block& block : blocks) {
        // Records go in the order the blocks are written below; a decoder checks the one against
        // the other.
        if (lzma_index_append(index.handle, nullptr, block.unpaddedSize, block.size) != LZMA_OK)
            throw OutputError("solid stream: index failed");
        total += block.encoded.size();
    }
    const lzma_vli indexSize = lzma_index_size(index.handle);
    Bytes out;
    out.reserve(total + indexSize + LZMA_STREAM_HEADER_SIZE);
    Append(&out, header, sizeof header);
    for (Block& block : blocks) {
        out += block.encoded;
        // Swapping gives the block's memory back at once, which clear() need not do.
        Bytes().swap(block.encoded);
    }
    const std::size_t indexAt = out.size();
    out.resize(indexAt + indexSize);
    std::size_t position = 0;
    if (lzma_index_buffer_encode(index.handle, reinterpret_cast<std::uint8_t*>(&out[indexAt]), &position,
                                 indexSize) != LZMA_OK)
        throw OutputError("solid stream: index failed");
    // With the index size in the footer, a reader can find the index from the stream's end.
    flags.backward_size = indexSize;
    std::uint8_t footer[LZMA_STREAM_HEADER_SIZE];
    if (lzma_stream_footer_encode(&flags, footer) != LZMA_OK) throw OutputError("solid stream: footer failed");
    Append(&out, footer, sizeof footer);
    return out;
}

Bytes DecompressSolid(ByteSpan stream, const std::string& shown) {
    lzma_stream decoder = LZMA_STREAM_INIT;
    // UINT64_MAX sets no memory limit; flags of 0 decode a single stream, so anything after its
    // footer is left in avail_in and refused below.
    if (lzma_stream_decoder(&decoder, UINT64_MAX, 0) != LZMA_OK) throw OutputError("cannot start the XZ decoder");
    struct End {
        lzma_stream* s;
        ~End() { lzma_end(s); }
    } end{&decoder};
    Bytes out;
    // A first guess, doubled when full. The 64 KiB floor keeps it above zero for empty input,
    // where doubling would get nowhere.
    out.resize(std::max<std::size_t>(stream.size * 4, 1u << 16));
    decoder.next_in = stream.data;
    decoder.avail_in = stream.size;
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) out.resize(out.size() * 2);
        decoder.next_out = reinterpret_cast<std::uint8_t*>(&out[produced]);
        decoder.avail_out = out.size() - produced;
        const lzma_ret rc = lzma_code(&decoder, LZMA_FINISH);
        produced = out.size() - decoder.avail_out;
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) throw InputError(shown + ": the XZ stream is damaged (" + std::to_string(rc) + ")");
        // liblzma reports this when it can get no further: with room left the input has run out,
        // with none the loop grows the buffer and goes on.
        if (rc == LZMA_BUF_ERROR && decoder.avail_out != 0)
            throw InputError(shown + ": the XZ stream ends early");
    }
    if (decoder.avail_in != 0) throw InputError(shown + ": bytes after the end of the XZ stream");
    out.resize(produced);
    return out;
}

}  // namespace zipsetup::pack
