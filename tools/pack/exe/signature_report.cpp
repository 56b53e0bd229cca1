#include "tools/pack/exe/signature_report.h"

#include "common/byte_reader.h"
#include "package/pe_sections.h"

namespace zipsetup::pack {

CertificateTable FindCertificateTable(ByteSpan peFile) {
    CertificateTable table;
    DataDirectoryEntry entry;
    if (!ReadDataDirectory(peFile, kCertificateDirectory, &entry) || (entry.address == 0 && entry.size == 0))
        return table;
    table.present = true;
    table.offset = entry.address;
    table.size = entry.size;
    table.inFile = entry.size != 0 && HasBytes(peFile, entry.address, entry.size);
    return table;
}

void ReportSignature(const CertificateTable& table, std::ostream& out) {
    out << "signature: ";
    if (!table.present)
        out << "none (no certificate table)";
    else
        out << "signed, certificate table of " << table.size << " bytes at file offset " << table.offset
            << (table.inFile ? "" : " (past the end of the file)");
    out << "\n";
}

void ReportSignature(const CertificateTable& table, nlohmann::ordered_json* json) {
    (*json)["signed"] = table.present && table.inFile;
    if (table.present)
        (*json)["certificateTable"] = {{"offset", table.offset}, {"size", table.size}, {"inFile", table.inFile}};
    else
        (*json)["certificateTable"] = nullptr;
}

}  // namespace zipsetup::pack
