#include "tools/pack/exe/signed_image.h"

#include <string>

#include "package/pe_format.h"
#include "package/pe_sections.h"
#include "tools/pack/exe/signature_report.h"

namespace zipsetup::pack {

namespace {

// The image without its signature: the certificate table (at the end of the
// file, where signing tools put it) cut off, the header's entry for it and
// the checksum zeroed. Empty when the image cannot be read as one.
Bytes Unsigned(ByteSpan image) {
    Bytes bytes(reinterpret_cast<const char*>(image.data), image.size);
    pe::PeHeaders h;
    std::string why;
    if (!pe::ParseHeaders(image, &h, &why)) return Bytes();
    const CertificateTable table = FindCertificateTable(image);
    if (table.present) {
        if (!table.inFile || std::uint64_t(table.offset) + table.size != bytes.size()) return Bytes();
        bytes.resize(table.offset);
        const std::size_t entry = h.dataDirectory + 8 * kCertificateDirectory;
        if (kCertificateDirectory >= h.dataDirectoryCount || entry + 8 > bytes.size()) return Bytes();
        bytes.replace(entry, 8, 8, '\0');
    }
    if (h.checkSumOffset + 4 > bytes.size()) return Bytes();
    bytes.replace(h.checkSumOffset, 4, 4, '\0');
    return bytes;
}

}  // namespace

bool SameImageApartFromSignature(ByteSpan a, ByteSpan b) {
    const Bytes unsignedA = Unsigned(a);
    return !unsignedA.empty() && unsignedA == Unsigned(b);
}

bool HasAppendedCertificateTable(ByteSpan image) {
    const CertificateTable table = FindCertificateTable(image);
    return table.present && table.inFile && table.size > 0 && std::uint64_t(table.offset) + table.size == image.size;
}

}  // namespace zipsetup::pack
