// The window's ZIP extraction component (ZIP压缩): extracts an archive file
// into a directory, member by member, raising its progress event.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// Extraction results.
constexpr int kExtractSucceeded = 1;
constexpr int kExtractFailed = 0;
constexpr int kExtractNoArchive = -1;

// Members are copied through one buffer of this size.
constexpr std::size_t kExtractCopyBufferBytes = 16384;

struct ZipComponent {
    // ExtractProgress: raised synchronously with a whole percentage after each
    // member and once more at the end; it cannot stop the extraction.
    void (*extractProgress)(int percent) = nullptr;

    // 1 when the member walk ended, 0 on a failure, -1 when nothing exists at
    // the archive path. Files extracted before a failure stay.
    int ExtractZip(const Text& archivePath, const Text& targetDirectory);
};

// The installer window's component.
ZipComponent& ZipCompressionComponent();

// trunc((k / n) * 100.0) in double precision: 29 of 50 gives 57. For n = 0
// (no member counted) the value is 0: nothing was extracted.
int ExtractPercentage(int k, int n);

}  // namespace zipsetup
