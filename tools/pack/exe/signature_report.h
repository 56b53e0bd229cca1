// Whether an installer carries a signature: the certificate table its
// header points to (signing tools append it after the last section).
#pragma once

#include <cstdint>
#include <ostream>

#include <nlohmann/json.hpp>

#include "common/bytes.h"

namespace zipsetup::pack {

struct CertificateTable {
    bool present = false;     // the header's entry is not empty
    bool inFile = false;      // and the table lies inside the file
    std::uint32_t offset = 0;  // file offset
    std::uint32_t size = 0;
};

CertificateTable FindCertificateTable(ByteSpan peFile);

// "signature: ..." for the plain report; "signed" and "certificateTable"
// for the JSON one.
void ReportSignature(const CertificateTable& table, std::ostream& out);
void ReportSignature(const CertificateTable& table, nlohmann::ordered_json* json);

}  // namespace zipsetup::pack
