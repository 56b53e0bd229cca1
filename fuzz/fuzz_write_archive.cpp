// libFuzzer target: writing a solid archive field (an XZ stream) to the
// temporary archive file, then extracting it. Inputs that lack the XZ magic
// get it in front, so every input is taken as a stream. The written file
// must be exactly what liblzma's one-call decoder makes of the stream (with
// the same memory limit, nothing after the stream), and the write must fail
// exactly when that decoder refuses it.
//
// The packer's side too: the input, taken as an archive, compressed by the
// packer's solid-stream encoder (an x86 run of a length the input's first
// bytes choose, then the rest) must give the same bytes with one thread and
// with two, decode with liblzma to the input, and be written by the
// installer as the input.
#include <dirent.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/write_archive.h"
#include "engine/zip_component.h"
#include "package/archive_form.h"
#include "fuzz/host_tree.h"
#include "platform/host/host_platform.h"
#include "tools/pack/solid/solid_stream.h"

namespace {

using zipsetup::fuzz::RemoveTree;

std::string drive;

std::string ReadHostFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
        std::fclose(f);
    }
    return bytes;
}

// The reference: one call, the whole output in memory (bounded for the fuzzer).
constexpr std::size_t kReferenceBytes = 8u << 20;
bool ReferenceDecode(const std::string& stream, std::string* out) {
    std::uint64_t limit = 128ull << 20;
    out->resize(kReferenceBytes);
    std::size_t inPos = 0, outPos = 0;
    const lzma_ret rc = lzma_stream_buffer_decode(&limit, 0, nullptr, reinterpret_cast<const std::uint8_t*>(stream.data()),
                                                  &inPos, stream.size(), reinterpret_cast<std::uint8_t*>(&(*out)[0]),
                                                  &outPos, out->size());
    out->resize(outPos);
    return rc == LZMA_OK && inPos == stream.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/zipsetup-fuzz-xz-XXXXXX";
    char fallback[] = "/tmp/zipsetup-fuzz-xz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) made = ::mkdtemp(fallback);
    if (!made) std::abort();
    drive = made;
    ::mkdir((drive + "/t").c_str(), 0755);
    std::atexit([] { RemoveTree(drive); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string stream(reinterpret_cast<const char*>(data), size);
    if (!zipsetup::IsSolidArchive(zipsetup::ByteSpan(stream)))
        stream.insert(0, reinterpret_cast<const char*>(zipsetup::kXzMagic), sizeof zipsetup::kXzMagic);
    zipsetup::host::SetRootFolder(drive);
    zipsetup::host::ResetHostPlatform();
    ::unlink((drive + "/a.zip").c_str());

    static std::string expected;
    if (size <= (256u << 10)) {
        const zipsetup::ByteSpan archive(data, size);
        const std::uint64_t x86End = size < 2 ? 0 : (data[0] | data[1] << 8) % (size + 1);
        std::vector<zipsetup::pack::SolidSegment> segments;
        if (x86End) segments.push_back({x86End, true});
        segments.push_back({size, false});
        zipsetup::pack::SolidSettings settings;
        settings.threads = 1;
        const zipsetup::Bytes one = zipsetup::pack::CompressSolid(archive, segments, settings);
        settings.threads = 2;
        if (zipsetup::pack::CompressSolid(archive, segments, settings) != one) __builtin_trap();
        if (!ReferenceDecode(one, &expected) || expected != std::string(reinterpret_cast<const char*>(data), size))
            __builtin_trap();
        ::unlink((drive + "/a.zip").c_str());
        if (zipsetup::WriteArchiveFile("C:\\a.zip", zipsetup::ByteSpan(one)) != zipsetup::ArchiveWrite::Written ||
            ReadHostFile(drive + "/a.zip") != expected)
            __builtin_trap();
        ::unlink((drive + "/a.zip").c_str());
    }

    const bool decodes = ReferenceDecode(stream, &expected);
    // Streams that decode beyond the reference's buffer are not compared.
    if (decodes || expected.size() < kReferenceBytes) {
        const bool written = zipsetup::WriteArchiveFile("C:\\a.zip", zipsetup::ByteSpan(stream)) ==
                             zipsetup::ArchiveWrite::Written;
        if (written != decodes) __builtin_trap();
        if (decodes && ReadHostFile(drive + "/a.zip") != expected) __builtin_trap();
        // A stream that does not decode leaves no partial file.
        if (!decodes && ::access((drive + "/a.zip").c_str(), F_OK) == 0) __builtin_trap();
        if (written) {
            const int result = zipsetup::ExtractZip("C:\\a.zip", "C:\\t", {});
            if (result != 1 && result != 0) __builtin_trap();
            RemoveTree(drive + "/t");
            ::mkdir((drive + "/t").c_str(), 0755);
        }
    }
    return 0;
}
