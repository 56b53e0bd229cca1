// The uninstaller's executable, made from the installer's own file: the same
// code and icon without the setup package, the uninstaller's version
// details, and the record of one installation in the package's place.
#pragma once

#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace zipsetup {

// Enough of the start of an executable file to hold its headers.
inline constexpr std::size_t kExecutableHeadersBytes = 65536;

// Where the package section's data start in the file whose first bytes (at
// least its headers) are `fileStart`; 0 when it has no package section.
std::uint64_t PackageSectionOffset(ByteSpan fileStart);

// `installerHead`: the installer's file up to its package section's data.
// The package section goes; the resources are kept, except that the data
// resource kUninstallerVersionResourceName, when there is one, becomes the
// version resource in place of the installer's; `record` becomes the new
// package section. False, with the reason, when the file cannot be edited.
bool MakeUninstallerImage(const Bytes& installerHead, ByteSpan record, Bytes* out, std::string* error);

}  // namespace zipsetup
