// What a signature may change in an executable, and nothing more: a
// certificate table appended at the file's end, the header's entry for it
// and the checksum.
#pragma once

#include "common/bytes.h"

namespace zipsetup::pack {

// The same image, once the signature of either is set aside.
bool SameImageApartFromSignature(ByteSpan a, ByteSpan b);

// The image holds a certificate table at its end (signed, whether or not
// the signature verifies).
bool HasAppendedCertificateTable(ByteSpan image);

}  // namespace zipsetup::pack
