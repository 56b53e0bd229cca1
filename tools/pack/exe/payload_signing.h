// --sign-payload: the publisher's own programs and libraries signed before
// they are packed, so the installed files carry their signatures (the
// package keeps every member's bytes as they are).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// Runs the sign command (sign_command.h) on every PE file among `members`
// that carries no signature yet (one already signed, as a vendor's library,
// keeps its own), its temporary files beside `near`. Each signed member is
// stored again at `level` (kStoreForSolid for the solid form). Returns how
// many were signed; InputError when the command fails on one, naming it.
std::size_t SignPayloadMembers(std::vector<ZipMember>* members, const std::string& signCommand,
                               const std::filesystem::path& near, int level, const std::string& origin);

}  // namespace zipsetup::pack
