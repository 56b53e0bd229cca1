/*
 * Judges a file by its first 32 bytes alone; one that is shorter or cannot be opened fails.
 */
#include "engine/zip_header_check.h"

#include <cstdint>
#include <cstdio>

#include "common/byte_reader.h"
#include "platform/platform.h"

namespace zipsetup {

bool ArchiveHeaderPasses(const Text& archivePath) {
    std::FILE* file = platform::OpenFileForReading(archivePath);
    if (!file) return false;
    std::uint8_t header[32];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header) return false;
    if (header[0] != 0x50 || header[1] != 0x4B || header[2] != 0x03 || header[3] != 0x04) {
        return false;
    }
    // A 5-byte name and a size below 65536 give 5 * 65536 = 327680; name lengths from 32768 up
    // turn negative and fail.
    const std::int32_t atOffset24 = ReadS32(ByteSpan(header, sizeof header), 24);
    return atOffset24 >= 1;
}

}  // namespace zipsetup
