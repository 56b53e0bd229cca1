/* The limit of the dependency: every member of a ZIP archive inflated into
 * a 16384-byte buffer in memory, in central-directory order, with nothing
 * written anywhere.
 *
 *   inflate_reference ARCHIVE            zlib alone: the ZIP reader only finds
 *                                        each member's data; the data is read
 *                                        in 16384-byte pieces and inflated
 *                                        (stored members copied), no CRC-32
 *   inflate_reference --minizip ARCHIVE  the ZIP reader's own read loop,
 *                                        16384 bytes a call (with its CRC-32)
 *
 * Prints the member count and the number of bytes inflated. */
#include <stdio.h>
#include <string.h>
#include <unzip.h>
#include <zlib.h>

static char out[16384];
static unsigned char in[16384];

static int inflate_member(FILE* file, unzFile zip, const unz_file_info64* info,
                          unsigned long long* total) {
    ZPOS64_T rest = info->compressed_size, left = info->uncompressed_size;
    static z_stream stream;
    static int ready = 0;
    if (fseeko(file, (off_t)unzGetCurrentFileZStreamPos64(zip), SEEK_SET) != 0) return 0;
    if (info->compression_method == 0) {
        while (rest > 0 && left > 0) {
            size_t n = rest < sizeof in ? (size_t)rest : sizeof in;
            if (n > left) n = (size_t)left;
            if (fread(out, 1, n, file) != n) return 0;
            rest -= n;
            left -= n;
            *total += n;
        }
        return 1;
    }
    if (info->compression_method != Z_DEFLATED) return 0;
    if (!ready) {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return 0;
        ready = 1;
    } else {
        inflateReset(&stream);
    }
    stream.avail_in = 0;
    for (;;) {
        int err;
        if (stream.avail_in == 0 && rest > 0) {
            size_t n = rest < sizeof in ? (size_t)rest : sizeof in;
            if (fread(in, 1, n, file) != n) return 0;
            rest -= n;
            stream.next_in = in;
            stream.avail_in = (uInt)n;
        }
        stream.next_out = (Bytef*)out;
        stream.avail_out = sizeof out;
        err = inflate(&stream, Z_NO_FLUSH);
        *total += sizeof out - stream.avail_out;
        if (err == Z_STREAM_END) return 1;
        if (err != Z_OK) return 0;
    }
}

int main(int argc, char** argv) {
    const int use_minizip = argc == 3 && strcmp(argv[1], "--minizip") == 0;
    const char* path = argv[argc - 1];
    unzFile zip;
    FILE* file = NULL;
    int status, members = 0;
    unsigned long long total = 0;
    if (argc != 2 && !use_minizip) {
        fprintf(stderr, "usage: inflate_reference [--minizip] ARCHIVE\n");
        return 2;
    }
    zip = unzOpen64(path);
    if (!zip || (!use_minizip && !(file = fopen(path, "rb")))) {
        fprintf(stderr, "%s: not a ZIP archive\n", path);
        return 1;
    }
    for (status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, NULL, 0, NULL, 0, NULL, 0) != UNZ_OK) return 1;
        if (unzOpenCurrentFile(zip) != UNZ_OK) return 1;
        if (use_minizip) {
            int got;
            while ((got = unzReadCurrentFile(zip, out, sizeof out)) > 0) total += (unsigned)got;
            if (got < 0) return 1;
        } else if (!inflate_member(file, zip, &info, &total)) {
            return 1;
        }
        unzCloseCurrentFile(zip);
        ++members;
    }
    unzClose(zip);
    if (file) fclose(file);
    printf("%d %llu\n", members, total);
    return status == UNZ_END_OF_LIST_OF_FILE ? 0 : 1;
}
