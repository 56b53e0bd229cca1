// The archive members of a ZIP file given by the publisher, copied without
// recompressing, with their names turned into the GBK the installer writes
// them as (see member_name_decoding.h).
#pragma once

#include <string>
#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// `origin` names the input in messages ("--zip app.zip"). InputError for
// an archive minizip cannot read, encrypted members, compression methods
// the installer cannot extract, and names GBK cannot hold. A member whose
// data as stored holds a package marker is compressed anew so that the
// marker does not appear. The archive's bytes are taken over (pass a
// temporary or move), as the reader holds them while it works.
std::vector<ZipMember> MembersFromZip(Bytes zipFile, const std::string& origin);

// Extra field blocks other than those the writer makes itself or that the
// new name makes stale (ZIP64 sizes, Info-ZIP Unicode path and comment).
Bytes FilterExtraField(const Bytes& extra);

}  // namespace zipsetup::pack
