#include "tools/pack/zip_writer.h"

#include <zip.h>

#include "tools/pack/pack_error.h"
#include "tools/pack/zip_memory_io.h"

namespace zipsetup::pack {

Bytes WriteZip(const std::vector<ZipMember>& members, std::vector<std::uint64_t>* memberEnds) {
    MemoryZipFile file;
    // The whole archive is sized up front, so that it is not copied as it
    // grows: per member its data, the name in both headers, the extra
    // fields, and room for the fixed header parts and ZIP64 blocks; then
    // the end records.
    std::size_t expected = 128;
    for (const ZipMember& member : members)
        expected += member.data.size() + 2 * member.name.size() + member.localExtra.size() +
                    member.centralExtra.size() + 128;
    file.data.reserve(expected);
    zlib_filefunc64_def functions = MemoryFileFunctions(&file);
    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr) throw OutputError("cannot start the archive");
    auto fail = [&](const std::string& what, const ZipMember& member) {
        zipClose(zip, nullptr);
        return OutputError("cannot add member " + std::to_string(&member - members.data()) +
                           " to the archive: " + what);
    };
    for (const ZipMember& member : members) {
        zip_fileinfo info{};
        info.dosDate = member.dosDateTime;
        info.internal_fa = member.internalAttributes;
        info.external_fa = member.externalAttributes;
        const int zip64 = member.uncompressedSize >= 0xFFFFFFFFull || member.data.size() >= 0xFFFFFFFFull;
        // Raw: the data is written as it is, compressed beforehand.
        int rc = zipOpenNewFileInZip4_64(
            zip, member.name.c_str(), &info, member.localExtra.data(),
            static_cast<uInt>(member.localExtra.size()), member.centralExtra.data(),
            static_cast<uInt>(member.centralExtra.size()), nullptr, member.method, member.level,
            /*raw=*/1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, member.versionMadeBy,
            /*flagBase=*/0, zip64);
        if (rc != ZIP_OK) throw fail("open failed (" + std::to_string(rc) + ")", member);
        std::size_t written = 0;
        while (written < member.data.size()) {
            const std::size_t piece = std::min<std::size_t>(member.data.size() - written, 1u << 30);
            rc = zipWriteInFileInZip(zip, member.data.data() + written, static_cast<unsigned>(piece));
            if (rc != ZIP_OK) throw fail("write failed (" + std::to_string(rc) + ")", member);
            written += piece;
        }
        rc = zipCloseFileInZipRaw64(zip, member.uncompressedSize, member.crc);
        if (rc != ZIP_OK) throw fail("close failed (" + std::to_string(rc) + ")", member);
        if (memberEnds) memberEnds->push_back(file.data.size());
    }
    if (zipClose(zip, nullptr) != ZIP_OK) throw OutputError("cannot finish the archive");
    return std::move(file.data);
}

}  // namespace zipsetup::pack
