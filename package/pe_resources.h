// The resources of a PE image: reading the resource tree the image carries
// and writing a new one, in portable code (the packaging tool runs on Linux
// too).
//
// A resource is found by type, name and language, each a number or a
// UTF-16 name. The tree is three levels of directories (type, name,
// language) whose leaves point at the data by its address in the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Resource types the packaging tool writes.
inline constexpr std::uint16_t kResourceTypeIcon = 3;        // RT_ICON: one image
inline constexpr std::uint16_t kResourceTypeIconGroup = 14;  // RT_GROUP_ICON: the images of one icon
inline constexpr std::uint16_t kResourceTypeVersion = 16;    // RT_VERSION
inline constexpr std::uint16_t kResourceTypeManifest = 24;   // RT_MANIFEST

// A type, name or language: a number, or a name when `name` is not empty.
struct ResourceId {
    std::uint16_t number = 0;
    std::u16string name;

    static ResourceId Number(std::uint16_t n) { return ResourceId{n, {}}; }
    static ResourceId Named(const std::u16string& n) { return ResourceId{0, n}; }
    bool IsName() const { return !name.empty(); }
    bool operator==(const ResourceId& o) const { return number == o.number && name == o.name; }
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    Bytes data;
};

// Every resource of the image, in the tree's order. An image without a
// resource directory gives none. False, with the reason in `error`, when
// the tree is malformed (out of bounds, too deep, a loop, one resource
// twice).
bool ReadResources(ByteSpan peFile, std::vector<Resource>* resources, std::string* error);

// The bytes of a resource section at `sectionAddress` in the image holding
// `resources`: directories sorted as the loader searches them (names before
// numbers, names in upper-case order, numbers ascending), then the names,
// the leaves and the data, each datum aligned to 8 bytes.
Bytes BuildResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionAddress);

// Copies `peFile` into `out` with its resources replaced by `resources`.
// When the new tree fits in the section the old one starts (its raw size,
// and up to the next section in memory) and the section holds nothing
// another data directory entry points to (bound imports, say), it takes
// that section's place; otherwise a new section ".rsrc" after the others holds it, and the old
// section keeps its bytes under the name ".oldrsrc". The resource directory
// points to the tree and the CheckSum is recomputed. Refuses a signed image
// and what AddSection refuses.
bool ReplaceResources(const Bytes& peFile, const std::vector<Resource>& resources, Bytes* out,
                      std::string* error);

}  // namespace zipsetup
