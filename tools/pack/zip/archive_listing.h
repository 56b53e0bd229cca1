// The members of a package's archive as the installer will write them: the
// path under the installation directory, sizes, the file time it sets and
// the attributes stored.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bytes.h"

namespace zipsetup::pack {

struct ListedMember {
    std::string path;           // UTF-8, "\" between folders, relative to the installation directory
    bool isFolder = false;      // by the attributes, as the installer decides
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::string time;           // the modification time the installer sets, "YYYY-MM-DDThh:mm:ssZ"
    std::uint32_t attributes = 0;  // external attributes as stored
};

// Every member in directory order; `readable` false when the archive cannot
// be read to its end (the members before the damage are listed).
std::vector<ListedMember> ListArchive(ByteSpan archive, bool* readable);

nlohmann::ordered_json ArchiveListingJson(const std::vector<ListedMember>& members);

// One line a member: attributes, size, compressed size, time, path.
void PrintArchiveListing(const std::vector<ListedMember>& members, std::ostream& out);

}  // namespace zipsetup::pack
