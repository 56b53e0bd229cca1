/*
 * Finds out which encoding a member's name is stored in and returns the name in GBK.
 * DecodeMemberName tries the explicit marks first and then judges by the bytes themselves;
 * MatchingUnicodePath searches the extra field for it. Names taken as UTF-8 go through
 * Utf8TextToGbk, which throws when it cannot convert them, so a failed conversion does not fall
 * through to a later rule.
 */
#include "tools/pack/zip/member_name_decoding.h"

#include <zlib.h>

#include "common/byte_reader.h"
#include "common/utf8.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/text_encoding.h"
#include "tools/pack/inputs/text_input.h"

namespace zipsetup::pack {
namespace {

constexpr std::uint16_t kUnicodePathTag = 0x7075;
constexpr std::uint32_t kUtf8NameFlag = 0x800;
constexpr int kUnixHost = 3;

std::uint32_t Crc32(const std::string& bytes) {
    // The inner call with a null buffer returns zlib's starting value for the checksum.
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The UTF-8 name of a Unicode Path block whose CRC matches `storedName`;
// false when there is none.
bool MatchingUnicodePath(const Bytes& extra, const Bytes& storedName, std::string* name) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t tag = ReadU16(extra, at);
        const std::size_t size = ReadU16(extra, at + 2);
        // A block reaching past the end of the field stops the search, since no later block could
        // be located.
        if (at + 4 + size > extra.size()) return false;
        // The data is a version byte, a four-byte CRC and the name, so a size above 5 means that
        // the name has at least one byte.
        if (tag == kUnicodePathTag && size > 5 && extra[at + 4] == 1 &&
            ReadU32(extra, at + 5) == Crc32(storedName)) {
            *name = extra.substr(at + 9, size - 5);
            return true;
        }
        at += 4 + size;
    }
    return false;
}

}  // namespace

Text DecodeMemberName(const StoredMemberName& stored, const std::string& shown) {
    if (stored.flags & kUtf8NameFlag) return Utf8TextToGbk(stored.name, shown + ": its name (flagged UTF-8)");
    std::string unicodeName;
    if (MatchingUnicodePath(stored.centralExtra, stored.name, &unicodeName))
        return Utf8TextToGbk(unicodeName, shown + ": its Unicode path");
    // ASCII bytes are the same in UTF-8 and GBK, so the encoding need not be settled.
    if (IsAscii(stored.name)) return stored.name;
    // Has to come before the GBK test, because the bytes of a UTF-8 name can also form valid GBK
    // and would then be read as other characters. A `versionMadeBy` of 0x031E has host 3.
    if ((stored.versionMadeBy >> 8) == kUnixHost && IsValidUtf8(stored.name))
        return Utf8TextToGbk(stored.name, shown + ": its name (UTF-8, made on a Unix-like system)");
    if (IsGbk(stored.name)) return stored.name;
    throw InputError(shown + ": its name is neither UTF-8 nor GBK (code page 936), and the archive does not say "
                             "its encoding; make the archive again with a tool that marks names as UTF-8 (for "
                             "example `7zz a -tzip`, `bsdtar --format zip`, or Info-ZIP zip under a UTF-8 locale), "
                             "or pack the folder with --files");
}

}  // namespace zipsetup::pack
