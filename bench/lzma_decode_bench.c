/* The installer's decode loop alone, for choosing how liblzma is built:
 * decodes an .xz file held in memory in 256 KiB pieces (as
 * engine/write_archive.cpp does), dropping the output, and prints the best
 * of N runs' seconds and MB/s to the file named second (a Wine program's
 * output is not read through a pipe).
 *
 *   lzma_decode_bench.exe STREAM.xz RESULT.txt [RUNS]
 */
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static double Seconds(void) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 2;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    unsigned char* stream = malloc((size_t)size);
    if (!stream || fread(stream, 1, (size_t)size, in) != (size_t)size) return 2;
    fclose(in);
    const int runs = argc > 3 ? atoi(argv[3]) : 3;
    static unsigned char piece[256 * 1024];
    double best = 1e30;
    unsigned long long produced = 0;
    for (int run = 0; run < runs; ++run) {
        lzma_stream decoder = LZMA_STREAM_INIT;
        if (lzma_stream_decoder(&decoder, 128ull << 20, 0) != LZMA_OK) return 1;
        decoder.next_in = stream;
        decoder.avail_in = (size_t)size;
        produced = 0;
        const double start = Seconds();
        lzma_ret rc;
        do {
            decoder.next_out = piece;
            decoder.avail_out = sizeof piece;
            rc = lzma_code(&decoder, LZMA_FINISH);
            produced += sizeof piece - decoder.avail_out;
        } while (rc == LZMA_OK);
        const double took = Seconds() - start;
        lzma_end(&decoder);
        if (rc != LZMA_STREAM_END) return 1;
        if (took < best) best = took;
    }
    FILE* out = fopen(argv[2], "w");
    if (!out) return 2;
    fprintf(out, "%.3f s %.1f MB/s %llu bytes\n", best, produced / 1e6 / best, produced);
    fclose(out);
    return 0;
}
