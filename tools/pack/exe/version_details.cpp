#include "tools/pack/exe/version_details.h"

#include "common/utf8.h"
#include "package/pe_resources.h"

namespace zipsetup::pack {
namespace {

// One block of the resource: wLength, wValueLength, wType, a UTF-16 key
// ending in a zero, padding to 4 bytes, the value, then child blocks.
struct Block {
    std::size_t start = 0, end = 0;  // within the resource
    std::u16string key;
    std::size_t valueStart = 0, valueUnits = 0;  // the value in 16-bit units (wType 1: text)
    std::size_t childrenStart = 0;
};

std::uint16_t Word(ByteSpan data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

std::size_t Aligned(std::size_t offset) { return (offset + 3) & ~std::size_t(3); }

bool ReadBlock(ByteSpan data, std::size_t start, std::size_t limit, Block* block) {
    if (start + 6 > limit) return false;
    const std::size_t length = Word(data, start);
    if (length < 6 || start + length > limit) return false;
    block->start = start;
    block->end = start + length;
    block->key.clear();
    std::size_t at = start + 6;
    for (; at + 1 < block->end; at += 2) {
        const char16_t c = Word(data, at);
        if (c == 0) break;
        block->key += c;
    }
    at = Aligned(at + 2);
    block->valueStart = at;
    block->valueUnits = Word(data, start + 2);
    const std::size_t valueBytes = Word(data, start + 4) == 1 ? block->valueUnits * 2 : block->valueUnits;
    block->childrenStart = Aligned(at + valueBytes);
    return true;
}

// The children of a block, each read whole; stops at the first bad one.
std::vector<Block> Children(ByteSpan data, const Block& parent) {
    std::vector<Block> children;
    for (std::size_t at = parent.childrenStart; at < parent.end;) {
        Block child;
        if (!ReadBlock(data, at, parent.end, &child)) break;
        children.push_back(child);
        at = Aligned(child.end);
    }
    return children;
}

}  // namespace

VersionStrings ReadVersionStrings(ByteSpan data) {
    VersionStrings strings;
    Block root;
    if (!ReadBlock(data, 0, data.size, &root) || root.key != u"VS_VERSION_INFO") return strings;
    for (const Block& info : Children(data, root)) {
        if (info.key != u"StringFileInfo") continue;
        for (const Block& table : Children(data, info))
            for (const Block& entry : Children(data, table)) {
                std::u16string value;
                for (std::size_t i = 0; i < entry.valueUnits && entry.valueStart + 2 * i + 1 < entry.end; ++i) {
                    const char16_t c = Word(data, entry.valueStart + 2 * i);
                    if (c == 0) break;
                    value += c;
                }
                strings.emplace_back(Utf16ToUtf8(entry.key), Utf16ToUtf8(value));
            }
    }
    return strings;
}

VersionStrings ExecutableVersionStrings(ByteSpan peFile) {
    std::vector<Resource> resources;
    std::string error;
    if (!ReadResources(peFile, &resources, &error)) return {};
    for (const Resource& resource : resources)
        if (!resource.type.IsName() && resource.type.number == kResourceTypeVersion)
            return ReadVersionStrings(ByteSpan(resource.data));
    return {};
}

}  // namespace zipsetup::pack
