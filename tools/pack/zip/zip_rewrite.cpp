/*
 * Turns the bytes of a ZIP file into ZipMember records whose data is still compressed, ready for a
 * new archive. MembersFromZip opens the bytes through ZipReader and steps along the central
 * directory, and ReadCurrentMember builds one record from minizip's current entry. That entry is
 * state shared through the unzFile handle, so it has to be read completely before moving on. Data
 * goes through the inflater only when its stored form holds a package marker. A failure throws
 * InputError with the origin and the member's number, and no partial list is returned.
 */
#include "tools/pack/zip/zip_rewrite.h"

#include <unzip.h>

#include "common/byte_reader.h"
#include "common/utf8.h"
#include "platform/codepage.h"
#include "tools/pack/zip/member_name_decoding.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/package_checks.h"
#include "tools/pack/inputs/text_encoding.h"
#include "tools/pack/zip/zip_compress.h"
#include "tools/pack/zip/zip_memory_io.h"

namespace zipsetup::pack {
namespace {

constexpr std::uint16_t kZip64Tag = 0x0001;
constexpr std::uint16_t kUnicodePathTag = 0x7075;
constexpr std::uint16_t kUnicodeCommentTag = 0x6375;
constexpr unsigned long kEncryptedFlag = 0x1;

// The stored name as a message shows it: UTF-8 as it is, GBK converted,
// anything else with its bytes above 0x7F written as \xNN.
std::string ShownName(const Bytes& name) {
    if (IsValidUtf8(name)) return name;
    if (IsGbk(name)) return GbkToUtf8(name);
    std::string shown;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            shown += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            // The byte 0xE9 becomes \xE9: the high four bits pick "E" and the low four pick "9".
            shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        }
    }
    return shown;
}

// Keeps the archive's bytes, the file functions and the minizip handle together for as long as
// reading lasts. functions_ refers to file_, and the handle reads through both, so the destructor
// closes it while they still exist.
class ZipReader {
public:
    explicit ZipReader(Bytes bytes) {
        file_.data = std::move(bytes);
        functions_ = MemoryFileFunctions(&file_);
        zip_ = unzOpen2_64("memory", &functions_);
    }
    ~ZipReader() {
        if (zip_ != nullptr) unzClose(zip_);
    }
    // Null for an archive minizip cannot open.
    unzFile get() const { return zip_; }
    const Bytes& bytes() const { return file_.data; }

private:
    MemoryZipFile file_;
    zlib_filefunc64_def functions_;
    unzFile zip_ = nullptr;
};

ZipMember ReadCurrentMember(unzFile zip, const std::string& origin, std::size_t index) {
    const std::string where = origin + ": member " + std::to_string(index + 1);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw InputError(where + ": its directory entry cannot be read");
    // The first call gave the lengths, and the second fills buffers of that size. The extra byte
    // leaves room for minizip's terminating zero, which the resize below removes again so that the
    // search for zero bytes sees the name alone.
    Bytes name(info.size_filename + 1, '\0');
    Bytes centralExtra(info.size_file_extra, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, &name[0], static_cast<uLong>(name.size()),
                                centralExtra.empty() ? nullptr : &centralExtra[0],
                                static_cast<uLong>(centralExtra.size()), nullptr, 0) != UNZ_OK)
        throw InputError(where + ": its directory entry cannot be read");
    name.resize(info.size_filename);
    const std::string shown = where + " (\"" + ShownName(name) + "\")";
    if (name.find('\0') != Bytes::npos) throw InputError(shown + ": its name holds a zero byte");
    if (info.flag & kEncryptedFlag)
        throw InputError(shown + ": it is encrypted, and the installer cannot decrypt");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw InputError(shown + ": compression method " + std::to_string(info.compression_method) +
                         "; the installer extracts only stored and deflated members");

    ZipMember member;
    // The decoder gets the central extra field unfiltered, still with a Unicode path block if
    // there is one; FilterExtraField drops that block further down.
    member.name = DecodeMemberName({name, static_cast<std::uint32_t>(info.flag),
                                    static_cast<std::uint16_t>(info.version), centralExtra},
                                   shown);
    member.dosDateTime = static_cast<std::uint32_t>(info.dosDate);
    member.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
    member.internalAttributes = static_cast<std::uint32_t>(info.internal_fa);
    member.versionMadeBy = static_cast<std::uint16_t>(info.version);
    member.isDirectory = HasDirectoryAttribute(member.externalAttributes);
    // A folder entry marked only by its trailing "/" would be a file to the
    // installer, which goes by the attributes.
    if (!member.isDirectory && !member.name.empty() && member.name.back() == '/' && info.uncompressed_size == 0) {
        // An entry "docs/" of zero length without the attribute gets it here. One that ends in "/"
        // but has content stays a file, so its data is not lost.
        member.isDirectory = true;
        member.externalAttributes |= kDosDirectoryAttribute;
    }

    int method = 0;
    int level = 0;
    // Raw mode hands out the bytes as stored, without inflating, and reports the method and level
    // needed to write them again.
    if (unzOpenCurrentFile2(zip, &method, &level, /*raw=*/1) != UNZ_OK)
        throw InputError(shown + ": its data cannot be read");
    // minizip gives the local extra field only while the member is open, so this has to happen
    // before the close. The call without a buffer returns the size; zero or an error leaves
    // localExtra empty.
    const int localSize = unzGetLocalExtrafield(zip, nullptr, 0);
    Bytes localExtra(localSize > 0 ? static_cast<std::size_t>(localSize) : 0, '\0');
    if (localSize > 0) unzGetLocalExtrafield(zip, &localExtra[0], static_cast<unsigned>(localSize));
    Bytes data;
    data.reserve(static_cast<std::size_t>(info.compressed_size));
    char buffer[65536];
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (read < 0) {
            unzCloseCurrentFile(zip);
            throw InputError(shown + ": its data cannot be read (a damaged archive?)");
        }
        if (read == 0) break;
        data.append(buffer, static_cast<std::size_t>(read));
    }
    unzCloseCurrentFile(zip);
    if (data.size() != info.compressed_size) throw InputError(shown + ": its data is cut short");

    member.localExtra = FilterExtraField(localExtra);
    member.centralExtra = FilterExtraField(centralExtra);
    member.uncompressedSize = info.uncompressed_size;
    member.crc = static_cast<std::uint32_t>(info.crc);
    // minizip works the level out from the deflate bits in the member's flags. LayOutZip passes it
    // back, so the new header carries the same bits.
    member.method = method;
    member.level = level;
    member.data = std::move(data);
    // The container has no escaping: a marker in the data as stored (the
    // file itself, or a stored block of deflate) must not reach the package.
    if (ContainsPackageMarker(ByteSpan(member.data))) {
        // The raw pass is closed by now, so the same entry can be opened again, this time
        // inflating. CompressMemberData then replaces the data, method, level, size and CRC set
        // above; the name, times, attributes and extra fields stay.
        if (unzOpenCurrentFile(zip) != UNZ_OK) throw InputError(shown + ": its data cannot be read");
        Bytes plain;
        plain.reserve(static_cast<std::size_t>(info.uncompressed_size));
        for (int read; (read = unzReadCurrentFile(zip, buffer, sizeof buffer)) != 0;) {
            if (read < 0) {
                unzCloseCurrentFile(zip);
                throw InputError(shown + ": its data cannot be inflated (a damaged archive?)");
            }
            plain.append(buffer, static_cast<std::size_t>(read));
        }
        // minizip compares the CRC when it closes a member that was inflated to its end, so a
        // mismatch shows up at this call and not while reading.
        if (unzCloseCurrentFile(zip) != UNZ_OK) throw InputError(shown + ": its data does not match its CRC");
        CompressMemberData(std::move(plain), &member);
    }
    return member;
}

}  // namespace

Bytes FilterExtraField(const Bytes& extra) {
    Bytes kept;
    // A block is a two-byte tag, a two-byte size and that many bytes. With 24 bytes holding a
    // ZIP64 block of size 16 and then an unrelated block of size 0, the first is skipped, at moves
    // to 20, and the last 4 bytes are kept.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t tag = ReadU16(extra, at);
        const std::size_t size = ReadU16(extra, at + 2);
        if (at + 4 + size > extra.size()) break;  // a malformed tail is dropped
        if (tag != kZip64Tag && tag != kUnicodePathTag && tag != kUnicodeCommentTag)
            kept.append(extra, at, 4 + size);
        at += 4 + size;
    }
    return kept;
}

std::vector<ZipMember> MembersFromZip(Bytes zipFile, const std::string& origin) {
    ZipReader reader(std::move(zipFile));
    // zipFile has been moved from, so the bytes are looked at through the reader.
    const Bytes& bytes = reader.bytes();
    std::vector<ZipMember> members;
    // minizip does not open an archive without members; that is the end
    // of central directory record alone.
    if (reader.get() == nullptr && bytes.size() >= 22 && bytes.compare(0, 4, "PK\x05\x06") == 0) return members;
    // An empty archive gives a null handle as well, so it had to be told apart before this error.
    if (reader.get() == nullptr) throw InputError(origin + ": not a ZIP archive, or a damaged one");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader.get(), &global) != UNZ_OK)
        throw InputError(origin + ": its central directory cannot be read");
    if (global.number_entry == 0) return members;
    int rc = unzGoToFirstFile(reader.get());
    while (rc == UNZ_OK) {
        // members.size() is the index of the entry being read: 0 for the first, which messages
        // show as member 1.
        members.push_back(ReadCurrentMember(reader.get(), origin, members.size()));
        rc = unzGoToNextFile(reader.get());
    }
    // The loop also stops on errors; only the end-of-list code means that the whole directory was
    // walked.
    if (rc != UNZ_END_OF_LIST_OF_FILE) throw InputError(origin + ": its central directory is damaged");
    return members;
}

}  // namespace zipsetup::pack
