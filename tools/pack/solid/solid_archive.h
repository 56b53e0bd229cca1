// The archive of a package in the form chosen by --compression: deflate
// (member by member, readable by any ZIP tool) or solid (the ZIP archive
// with its members stored, in one XZ stream, compressed across files).
#pragma once

#include <string>
#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

enum class ArchiveCompression { kSolid, kDeflate };

// --compression as given ("solid", "deflate" or empty). Empty: solid for an
// installer, deflate for a raw package (other tools may embed it).
ArchiveCompression ParseCompression(const std::string& given, bool installer);

// --level sets the effort of either form: the solid stream's preset, 0
// (quick, for trial builds) to 9 (the default), or the deflate level, 0
// (store) to 12 (default 10). Empty: the form's default; InputError naming
// --level and both ranges otherwise.
constexpr int kMinSolidLevel = 0;
constexpr int kMaxSolidLevel = 9;
constexpr int kDefaultSolidLevel = 9;
int ParseLevel(const std::string& given, ArchiveCompression form);

// Folders first (so each exists before its files), then 32-bit x86
// executables (behind the x86 filter) and x86-64 ones, each by extension,
// then name (alike code side by side), then the other files in their
// folders' order.
void OrderForSolid(std::vector<ZipMember>* members);

// Members as the solid form holds them: stored. Deflated ones (from --zip)
// are inflated; InputError naming `origin` when one does not inflate.
void StoreMembers(std::vector<ZipMember>* members, const std::string& origin);

// The solid archive of stored members in their order, or empty when its
// bytes happen to hold a package marker (the caller falls back to deflate).
Bytes MakeSolidArchive(const std::vector<ZipMember>& members, int level = kDefaultSolidLevel);

// The machine field of a PE image's header, 0 when the data is none.
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
std::uint16_t PeMachine(ByteSpan data);

}  // namespace zipsetup::pack
