#include "package/pe_resources.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "common/byte_reader.h"
#include "common/byte_writer.h"
#include "package/pe_format.h"
#include "package/pe_layout.h"
#include "package/pe_sections.h"

namespace zipsetup {
namespace {

constexpr std::size_t kDirectorySize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kLeafSize = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kMaxEntries = 0x10000;  // more than any real image holds


// Reading: the tree lies in `tree` (the bytes the resource directory entry
// names); offsets inside it are relative to its start.
struct TreeReader {
    ByteSpan file;
    ByteSpan tree;
    std::vector<Resource>* out;
    std::set<std::uint32_t> visited;  // directories seen, against loops
    // Type, name and language of the resources read: the loader finds only
    // one of two that share them, and writing the tree back would keep one.
    std::set<std::tuple<std::uint16_t, std::u16string, std::uint16_t, std::u16string, std::uint16_t>> keys;
    std::uint64_t dataBytes = 0;      // copied so far: never more than the file holds
    std::string error;

    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    // The high bit picks the form: 0x00000010 is the number 16, while 0x80000120 points at a name
    // 0x120 bytes into the tree, stored as a 16-bit length and that many UTF-16 units.
    bool ReadId(std::uint32_t field, ResourceId* id) {
        if ((field & kHighBit) == 0) {
            if (field > 0xFFFF) return Fail("a resource number above 65535");
            *id = ResourceId::Number(static_cast<std::uint16_t>(field));
            return true;
        }
        const std::uint32_t at = field & ~kHighBit;
        if (!HasBytes(tree, at, 2)) return Fail("a resource name lies outside the resource directory");
        const std::uint16_t length = ReadU16(tree, at);
        // An empty name is refused because ResourceId tells names from numbers by the name not
        // being empty; it would turn into the number 0.
        if (length == 0 || !HasBytes(tree, at + 2ull, 2ull * length))
            return Fail("a resource name lies outside the resource directory");
        std::u16string name;
        for (std::uint16_t i = 0; i < length; ++i) name += static_cast<char16_t>(ReadU16(tree, at + 2 + 2 * i));
        *id = ResourceId::Named(name);
        return true;
    }

    // Each entry adds its own id to a copy of `path`, so siblings do not affect one another. Level
    // 2 accepts only leaves, which bounds the recursion.
    bool ReadDirectory(std::uint32_t at, int level, Resource path) {
        // This refuses a directory shared by two parents as well as a loop, so each one is read at
        // most once.
        if (!visited.insert(at).second) return Fail("the resource tree reaches one directory twice (a loop?)");
        if (!HasBytes(tree, at, kDirectorySize)) return Fail("a resource directory lies outside the resource section");
        // Named and numbered entries are counted apart but lie in one run. The sum of two 16-bit
        // counts can pass 65535, hence the wider type.
        const std::size_t count = static_cast<std::size_t>(ReadU16(tree, at + 12)) + ReadU16(tree, at + 14);
        if (!HasBytes(tree, at + kDirectorySize, kEntrySize * count))
            return Fail("a resource directory's entries lie outside the resource section");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = at + kDirectorySize + i * kEntrySize;
            ResourceId id;
            if (!ReadId(ReadU32(tree, entry), &id)) return false;
            const std::uint32_t target = ReadU32(tree, entry + 4);
            Resource here = path;
            if (level == 0) here.type = id;
            if (level == 1) here.name = id;
            if (level == 2) {
                if (id.IsName()) return Fail("a resource language is a name");
                here.language = id.number;
            }
            const bool isDirectory = (target & kHighBit) != 0;
            if (level < 2) {
                if (!isDirectory) return Fail("a resource type or name directory points straight at data");
                if (!ReadDirectory(target & ~kHighBit, level + 1, here)) return false;
                continue;
            }
            if (isDirectory) return Fail("the resource tree is deeper than type, name and language");
            if (!keys.emplace(here.type.number, here.type.name, here.name.number, here.name.name, here.language)
                     .second)
                return Fail("the resource tree holds one resource twice (the same type, name and language)");
            if (!ReadLeaf(target, &here)) return false;
            if (out->size() >= kMaxEntries) return Fail("the image has too many resources");
            out->push_back(std::move(here));
        }
        return true;
    }

    bool ReadLeaf(std::uint32_t at, Resource* resource) {
        if (!HasBytes(tree, at, kLeafSize)) return Fail("a resource's entry lies outside the resource section");
        const std::uint32_t address = ReadU32(tree, at);
        const std::uint32_t size = ReadU32(tree, at + 4);
        resource->codePage = ReadU32(tree, at + 8);
        // An empty resource is kept, and its address is not looked at.
        if (size == 0) return true;
        const ByteSpan data = BytesAtAddress(file, address, size);
        if (data.size != size) return Fail("a resource's data lies outside the file");
        // Counting repeats bounds the memory copied: in a 2 MB file, leaves that all name the same
        // 1 MB fail at the third, when the total reaches 3 MB.
        dataBytes += size;
        if (dataBytes > file.size) return Fail("the resources' data overlap (more data than the file holds)");
        resource->data = data.ToBytes();
        return true;
    }
};

// Writing: the loader searches each directory by binary search, so entries
// are sorted; names compare in upper case (FindResource upper-cases the
// name it is given).
std::u16string UpperCase(const std::u16string& s) {
    std::u16string u = s;
    for (char16_t& c : u)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return u;
}

// Names that match in upper case are then compared as written, so "ICON" and "Icon" stay two keys,
// "ICON" first. Without that step the maps would merge them and could lose a resource.
struct IdOrder {
    bool operator()(const ResourceId& a, const ResourceId& b) const {
        if (a.IsName() != b.IsName()) return a.IsName();
        if (a.IsName()) {
            const std::u16string ua = UpperCase(a.name), ub = UpperCase(b.name);
            return ua != ub ? ua < ub : a.name < b.name;
        }
        return a.number < b.number;
    }
};

using LanguageMap = std::map<std::uint16_t, const Resource*>;
using NameMap = std::map<ResourceId, LanguageMap, IdOrder>;
using TypeMap = std::map<ResourceId, NameMap, IdOrder>;

// Rounds up to a multiple of `a`, which must not be 0: Align(93, 8) is 100 / 8 * 8 = 96, and 96
// stays 96.
std::size_t Align(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// The section is one buffer in four runs: directories, names, leaves, data. The first three are
// sized up front and written by offset, while data is appended. `nameAt_` and `leafAt_` mark the
// next free place in their runs.
class SectionWriter {
public:
    SectionWriter(const TypeMap& types, std::uint32_t sectionAddress) : types_(types), address_(sectionAddress) {}

    // For one type, name and language, all numbers: three directories of 16 + 8 bytes take 72,
    // names take none, so the leaf goes at 72 and the data starts at 88.
    Bytes Write() {
        // Sizes first: directories, then names, leaves and data.
        std::size_t directories = DirectorySize(types_.size());
        std::size_t names = 0;
        std::size_t leaves = 0;
        for (const auto& [type, byName] : types_) {
            names += NameSize(type);
            directories += DirectorySize(byName.size());
            for (const auto& [name, byLanguage] : byName) {
                names += NameSize(name);
                directories += DirectorySize(byLanguage.size());
                leaves += kLeafSize * byLanguage.size();
            }
        }
        nameAt_ = directories;
        leafAt_ = Align(nameAt_ + names, 8);
        dataAt_ = leafAt_ + leaves;
        out_.assign(dataAt_, '\0');

        // `next` is the first free directory offset. Each child takes it before its own children
        // move it on, so directories are placed depth first and fill exactly the space counted
        // above.
        std::size_t next = DirectorySize(types_.size());
        WriteDirectory(0, types_, [&](std::size_t entry, const NameMap& byName) {
            Put32(&out_, entry + 4, kHighBit | static_cast<std::uint32_t>(next));
            const std::size_t nameDirectory = next;
            next += DirectorySize(byName.size());
            WriteDirectory(nameDirectory, byName, [&](std::size_t e2, const LanguageMap& byLanguage) {
                Put32(&out_, e2 + 4, kHighBit | static_cast<std::uint32_t>(next));
                const std::size_t languageDirectory = next;
                next += DirectorySize(byLanguage.size());
                WriteLanguages(languageDirectory, byLanguage);
            });
        });
        return std::move(out_);
    }

private:
    static std::size_t DirectorySize(std::size_t entries) { return kDirectorySize + kEntrySize * entries; }
    static std::size_t NameSize(const ResourceId& id) { return id.IsName() ? 2 + 2 * id.name.size() : 0; }

    // Also writes a name into the names run, returning its offset with the high bit set. A name
    // used under two types is stored twice, just as Write counted it.
    std::uint32_t IdField(const ResourceId& id) {
        if (!id.IsName()) return id.number;
        const std::size_t at = nameAt_;
        Put16(&out_, at, static_cast<std::uint32_t>(id.name.size()));
        for (std::size_t i = 0; i < id.name.size(); ++i) Put16(&out_, at + 2 + 2 * i, id.name[i]);
        nameAt_ += NameSize(id);
        return kHighBit | static_cast<std::uint32_t>(at);
    }

    // The map's order puts names first, so the two counts are enough to tell where numbers begin.
    // `child` gets the entry's offset and must fill its second half, the target.
    template <typename Map, typename Child>
    void WriteDirectory(std::size_t at, const Map& entries, Child child) {
        std::uint16_t named = 0;
        for (const auto& item : entries) named += item.first.IsName() ? 1 : 0;
        Put16(&out_, at + 12, named);
        Put16(&out_, at + 14, static_cast<std::uint32_t>(entries.size() - named));
        std::size_t entry = at + kDirectorySize;
        for (const auto& [id, sub] : entries) {
            Put32(&out_, entry, IdField(id));
            child(entry, sub);
            entry += kEntrySize;
        }
    }

    void WriteLanguages(std::size_t at, const LanguageMap& byLanguage) {
        Put16(&out_, at + 14, static_cast<std::uint32_t>(byLanguage.size()));
        std::size_t entry = at + kDirectorySize;
        for (const auto& [language, resource] : byLanguage) {
            Put32(&out_, entry, language);
            Put32(&out_, entry + 4, static_cast<std::uint32_t>(leafAt_));
            // Padding comes before the address is taken, so that the leaf names the datum and not
            // the padding: after 5 bytes at 88 the next starts at 96, not 93.
            out_.resize(Align(out_.size(), 8), '\0');
            // Unlike the offsets elsewhere in the tree, this is an image address: with the section
            // at 0x5000, data at offset 88 (0x58) gets 0x5058.
            Put32(&out_, leafAt_, address_ + static_cast<std::uint32_t>(out_.size()));
            Put32(&out_, leafAt_ + 4, static_cast<std::uint32_t>(resource->data.size()));
            Put32(&out_, leafAt_ + 8, resource->codePage);
            out_ += resource->data;
            leafAt_ += kLeafSize;
            entry += kEntrySize;
        }
    }

    const TypeMap& types_;
    std::uint32_t address_;
    Bytes out_;
    std::size_t nameAt_ = 0;
    std::size_t leafAt_ = 0;
    std::size_t dataAt_ = 0;
};

}  // namespace

// Succeeds with an empty list when the resource directory entry cannot be read or has size 0.
// After a failure the list is empty too, never half filled.
bool ReadResources(ByteSpan peFile, std::vector<Resource>* resources, std::string* error) {
    resources->clear();
    DataDirectoryEntry directory;
    if (!ReadDataDirectory(peFile, kResourceDirectory, &directory) || directory.size == 0) return true;
    const ByteSpan tree = BytesAtAddress(peFile, directory.address, directory.size);
    if (tree.size != directory.size) {
        if (error) *error = "the resource directory lies outside the file";
        return false;
    }
    TreeReader reader{peFile, tree, resources, {}, {}, {}};
    if (!reader.ReadDirectory(0, 0, Resource())) {
        if (error) *error = reader.error;
        resources->clear();
        return false;
    }
    return true;
}

namespace {

// True when another data directory entry than the resources' (the bound
// imports of an old linker, say) lies in the memory of the section at
// `sectionAddress`: rewriting that section would take its bytes away.
bool SectionHoldsOtherDirectories(ByteSpan peFile, std::uint32_t sectionAddress) {
    pe::PeHeaders h;
    if (!pe::ParseHeaders(peFile, &h, nullptr)) return false;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const pe::SectionHeader s = pe::ReadSection(peFile, h, i);
        if (s.virtualAddress != sectionAddress) continue;
        const std::uint64_t end = std::uint64_t{s.virtualAddress} + (s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData);
        DataDirectoryEntry entry;
        for (std::size_t e = 0; ReadDataDirectory(peFile, e, &entry); ++e)
            if (e != kResourceDirectory && e != kCertificateDirectory && entry.size != 0 &&
                entry.address < end && std::uint64_t{entry.address} + entry.size > sectionAddress)
                return true;
    }
    return false;
}

}  // namespace

Bytes BuildResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionAddress) {
    // The maps hold pointers into `resources`, which stays alive until the section is finished.
    // Sorting makes the list's own order irrelevant, save between duplicates.
    TypeMap types;
    for (const Resource& r : resources) types[r.type][r.name][r.language] = &r;  // a later duplicate wins
    return SectionWriter(types, sectionAddress).Write();
}

bool ReplaceResources(const Bytes& peFile, const std::vector<Resource>& resources, Bytes* out,
                      std::string* error) {
    // A signature covers the whole file: any change breaks it.
    DataDirectoryEntry certificates;
    if (ReadDataDirectory(ByteSpan(peFile), kCertificateDirectory, &certificates) &&
        (certificates.address != 0 || certificates.size != 0)) {
        if (error)
            *error = "the executable is signed (it has a certificate table); changing its resources would break "
                     "the signature: use the unsigned stub and sign the result";
        return false;
    }
    // The usual case: the new tree fits where the old one lies, a section of
    // its own, and takes its place. A section that holds what another
    // directory entry points to is kept whole, and the tree goes into a new
    // section.
    DataDirectoryEntry old;
    if (ReadDataDirectory(ByteSpan(peFile), kResourceDirectory, &old) && old.size != 0 &&
        !SectionHoldsOtherDirectories(ByteSpan(peFile), old.address)) {
        const Bytes tree = BuildResourceSection(resources, old.address);
        Bytes image = peFile;
        if (ReplaceSectionContents(&image, old.address, ByteSpan(tree)) &&
            WriteDataDirectory(&image, kResourceDirectory,
                               DataDirectoryEntry{old.address, static_cast<std::uint32_t>(tree.size())})) {
            SetTimeStampAndChecksum(&image, ReadTimeStamp(ByteSpan(image)));
            if (!EditKeptLoaderLayout(ByteSpan(peFile), ByteSpan(image), "rewriting the resources in place", error))
                return false;
            *out = std::move(image);
            return true;
        }
    }
    Bytes image = peFile;
    RenameSection(&image, ".rsrc", ".oldrsrc");
    std::uint32_t address = 0;
    if (!NextSectionAddress(ByteSpan(image), &address)) {
        if (error) *error = "not a PE executable, or its sections are not laid out as a loader wants";
        return false;
    }
    const Bytes section = BuildResourceSection(resources, address);
    Bytes result;
    if (!AddSection(image, ".rsrc", ByteSpan(section), &result, error)) return false;
    if (!WriteDataDirectory(&result, kResourceDirectory,
                            DataDirectoryEntry{address, static_cast<std::uint32_t>(section.size())})) {
        if (error) *error = "the executable's header has no resource directory entry";
        return false;
    }
    SetTimeStampAndChecksum(&result, ReadTimeStamp(ByteSpan(result)));
    if (!EditKeptLoaderLayout(ByteSpan(peFile), ByteSpan(result), "the resources in a new section", error))
        return false;
    *out = std::move(result);
    return true;
}

}  // namespace zipsetup
