/*
 * Makes the archives and compressed streams that tests feed to the engine. BuildZip has minizip
 * write the members to a temporary file, reads the bytes back and deletes it; DirectoryMember and
 * TimestampBlock prepare a member and an extra field for it. XzStream works in memory, apart from
 * the ZIP side. A member that cannot be written throws, while a failed XZ encoding is recorded as
 * a test failure.
 */
#include "tests/engine/zip_builder.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace zipsetup::testing {

ZipMember DirectoryMember(const std::string& name) {
    ZipMember member;
    member.name = name;
    member.externalAttributes = 0x10;
    return member;
}

std::string TimestampBlock(std::uint8_t flags, const std::vector<std::int32_t>& times) {
    std::string data(1, static_cast<char>(flags));
    for (std::int32_t t : times) {
        // Unsigned, so that a time before 1970 keeps its bit pattern: -1 gives four 0xFF bytes.
        const auto u = static_cast<std::uint32_t>(t);
        for (int i = 0; i < 4; ++i) data += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    // The tag and the data size, low byte first. Two times make 1 + 2 * 4 = 9 bytes, so the block
    // starts 55 54 09 00.
    std::string block = {0x55, 0x54, static_cast<char>(data.size() & 0xFF),
                         static_cast<char>(data.size() >> 8)};
    return block + data;
}

std::string BuildZip(const std::vector<ZipMember>& members) {
    char path[] = "/tmp/zipsetup-test-zip-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    zipFile zip = zipOpen(path, APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("zipOpen");
    for (const ZipMember& m : members) {
        zip_fileinfo info = {};
        info.dosDate = m.dosDateTime;
        info.external_fa = m.externalAttributes;
        // Only in raw mode does minizip take the CRC from its caller, so such a member is stored
        // even when deflate is set.
        const bool raw = m.wrongCrc;
        const int method = m.deflate && !raw ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip2(zip, m.name.c_str(), &info, m.localExtra.data(),
                                 static_cast<uInt>(m.localExtra.size()), nullptr, 0, nullptr, method,
                                 Z_DEFAULT_COMPRESSION, raw ? 1 : 0) != ZIP_OK) {
            throw std::runtime_error("zipOpenNewFileInZip2");
        }
        if (!m.data.empty() &&
            zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())) != ZIP_OK) {
            throw std::runtime_error("zipWriteInFileInZip");
        }
        if (raw) {
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                    static_cast<uInt>(m.data.size()));
            // With every bit inverted the value can never equal the real CRC.
            zipCloseFileInZipRaw(zip, m.data.size(), crc ^ 0xFFFFFFFFu);
        } else {
            zipCloseFileInZip(zip);
        }
    }
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::remove(path);
    return bytes.str();
}

std::string XzStream(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                      data.size(), reinterpret_cast<std::uint8_t*>(&out[0]), &size, out.size()),
              LZMA_OK);
    // The buffer was sized for the worst case; this cuts it to the bytes written.
    out.resize(size);
    return out;
}

}  // namespace zipsetup::testing
