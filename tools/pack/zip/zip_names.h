// Rules every archive member name must meet so that the installer extracts
// it where it belongs on Windows.
#pragma once

#include <string>
#include <vector>

#include "engine/member_names.h"
#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// The longest member name, in bytes, the installer takes: one less than the
// length it refuses.
constexpr std::size_t kMaxMemberNameBytes = zipsetup::kMaxMemberNameBytes - 1;

// InputError, naming the member and `origin` (where the archive came from),
// when the archive has no members, or when a name is empty, too long, not
// inside the target folder (absolute, "." or ".." parts), holds characters
// Windows does not allow in a file name, is a reserved device name, names
// the same file as an earlier member (Windows ignores case), or when a file
// comes before the entry of its folder: the installer creates folders only
// from folder entries.
void CheckArchiveMembers(const std::vector<ZipMember>& members, const std::string& origin);

// Puts a folder entry before the first member inside each folder that has
// none before it (archives made file by file: Python's ZipFile.write,
// zip -D), with that member's time, as the installer makes folders only
// from their entries. The number added.
std::size_t AddMissingFolderEntries(std::vector<ZipMember>* members);

}  // namespace zipsetup::pack
