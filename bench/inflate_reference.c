/* The limit of the dependency: every member of a ZIP archive read through
 * the ZIP reader and inflated into a 16384-byte buffer in memory, in
 * central-directory order, with nothing written anywhere.
 *
 *   inflate_reference ARCHIVE
 *
 * Prints the member count and the number of bytes inflated. */
#include <stdio.h>
#include <unzip.h>

int main(int argc, char** argv) {
    static char buffer[16384];
    unzFile zip;
    int status, members = 0;
    unsigned long long total = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: inflate_reference ARCHIVE\n");
        return 2;
    }
    zip = unzOpen64(argv[1]);
    if (!zip) {
        fprintf(stderr, "%s: not a ZIP archive\n", argv[1]);
        return 1;
    }
    for (status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        int got;
        if (unzOpenCurrentFile(zip) != UNZ_OK) return 1;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) total += (unsigned)got;
        if (got < 0) return 1;
        unzCloseCurrentFile(zip);
        ++members;
    }
    unzClose(zip);
    printf("%d %llu\n", members, total);
    return status == UNZ_END_OF_LIST_OF_FILE ? 0 : 1;
}
