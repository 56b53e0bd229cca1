// The start-up check on its own: the integrity digest of a package's install
// data, timed around the computation only and around the whole process.
//
//   digest_bench PACKAGE               prints the digest, the install data size
//                                      and the computation time in seconds
//   digest_bench --data FILE           the same for FILE's bytes taken as the
//                                      install data (the same bytes md5sum reads)
//   digest_bench PACKAGE --install-data FILE   writes the install data bytes
//                                      to FILE (for md5sum over the same bytes)
//   digest_bench PACKAGE --archive FILE        writes the archive field (the
//                                      ZIP the installer extracts) to FILE
//
// The package is mapped read-only, as the installer reads its package in
// place in its own image.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "package/integrity_digest.h"
#include "package/setup_package.h"

int main(int argc, char** argv) {
    const bool dumpData = argc == 4 && std::strcmp(argv[2], "--install-data") == 0;
    const bool dumpArchive = argc == 4 && std::strcmp(argv[2], "--archive") == 0;
    const bool dataOnly = argc == 3 && std::strcmp(argv[1], "--data") == 0;
    if (dataOnly) ++argv;
    if (argc != 2 && !dumpData && !dumpArchive && !dataOnly) {
        std::fprintf(stderr, "usage: digest_bench PACKAGE [--install-data FILE | --archive FILE] | --data FILE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
        std::perror(argv[1]);
        return 1;
    }
    void* image = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (image == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const zipsetup::ByteSpan package(image, static_cast<std::size_t>(info.st_size));
    if (dataOnly) {
        const auto start = std::chrono::steady_clock::now();
        const zipsetup::Text digest = zipsetup::ComputeIntegrityDigest(package);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %zu %.6f\n", digest.c_str(), package.size, seconds);
        return 0;
    }
    const zipsetup::PackageParts parts = zipsetup::SplitSetupPackage(package);
    if (argc == 4) {
        const zipsetup::ByteSpan bytes =
            dumpData ? parts.installData
                     : zipsetup::FindPackageField(parts.installData, zipsetup::PackageField::Archive);
        std::FILE* out = std::fopen(argv[3], "wb");
        if (!out || std::fwrite(bytes.data, 1, bytes.size, out) != bytes.size || std::fclose(out) != 0) {
            std::perror(argv[3]);
            return 1;
        }
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    const zipsetup::Text digest = zipsetup::ComputeIntegrityDigest(parts.installData);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %zu %.6f %s\n", digest.c_str(), parts.installData.size, seconds,
                digest == parts.storedDigest ? "match" : "mismatch");
    return digest == parts.storedDigest ? 0 : 1;
}
