// Resources written into an executable by the packaging tool: the resource
// tree read back as written, the icon file turned into icon resources, the
// version resource's layout, and the version numbers and texts accepted.
#include "package/pe_resources.h"

#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "package/icon_resources.h"
#include "package/pe_sections.h"
#include "package/version_resource.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup {
namespace {

using testing::SyntheticPe;

Resource Make(ResourceId type, ResourceId name, std::uint16_t language, const Bytes& data) {
    Resource r;
    r.type = std::move(type);
    r.name = std::move(name);
    r.language = language;
    r.data = data;
    return r;
}

bool Same(const Resource& a, const Resource& b) {
    return a.type == b.type && a.name == b.name && a.language == b.language && a.data == b.data;
}

// Resources in an order the loader would not search, with names and
// numbers mixed at every level and data of awkward sizes.
std::vector<Resource> Mixed() {
    // The two resources of type 16 share name 1 and differ in language, with 2052 listed before
    // 1033, so the third level needs sorting too. The CUSTOM resource has no data at all.
    return {
        Make(ResourceId::Number(24), ResourceId::Number(1), 1033, Bytes(1601, 'm')),
        Make(ResourceId::Number(3), ResourceId::Number(2), 1033, Bytes(7, '\x02')),
        Make(ResourceId::Number(3), ResourceId::Number(1), 1033, Bytes(9, '\x01')),
        Make(ResourceId::Number(14), ResourceId::Named(u"default_icon"), 2052, Bytes(20, 'g')),
        Make(ResourceId::Number(14), ResourceId::Named(u"APP"), 2052, Bytes(3, 'a')),
        Make(ResourceId::Named(u"CUSTOM"), ResourceId::Number(5), 0, Bytes()),
        Make(ResourceId::Number(16), ResourceId::Number(1), 2052, Bytes(1, 'v')),
        Make(ResourceId::Number(16), ResourceId::Number(1), 1033, Bytes(2, 'w')),
    };
}

// The order the loader's binary search wants: names (upper case) before
// numbers, numbers ascending, at each level.
std::vector<std::string> Keys(const std::vector<Resource>& resources) {
    auto text = [](const ResourceId& id) {
        if (!id.IsName()) return std::to_string(id.number);
        return std::string(id.name.begin(), id.name.end());
    };
    // The keys keep the order of the input; nothing is sorted here. That lets a test check the
    // order in which resources were read back.
    std::vector<std::string> keys;
    for (const Resource& r : resources)
        keys.push_back(text(r.type) + "/" + text(r.name) + "/" + std::to_string(r.language));
    return keys;
}

// One file goes through a chain of rewrites, each taking the previous result: the stub gets its
// first tree (out), a small tree reuses that place (smaller), a large one needs a new section
// (grown), and the package section comes last (installer).
TEST(PeResources, ReplacedResourcesReadBackSortedAndCompleteInBothImageKinds) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        SyntheticPe layout;
        layout.pe32Plus = pe32Plus;
        layout.sections = 2;
        layout.sizeOfHeaders = 0x400;  // room for the three sections added here
        const Bytes stub = layout.Make();
        Bytes out;
        std::string error;
        ASSERT_TRUE(ReplaceResources(stub, Mixed(), &out, &error)) << error;
        std::vector<Resource> back;
        ASSERT_TRUE(ReadResources(ByteSpan(out), &back, &error)) << error;
        // Numbers sort by value, not as text: 3 comes before 14, although "14" would precede "3"
        // as a string. CUSTOM leads because it is a name, and APP precedes default_icon within
        // type 14.
        EXPECT_EQ(Keys(back), (std::vector<std::string>{"CUSTOM/5/0", "3/1/1033", "3/2/1033", "14/APP/2052",
                                                         "14/default_icon/2052", "16/1/1033", "16/1/2052",
                                                         "24/1/1033"}));
        // The keys say nothing about the data, so each resource is also looked up by full
        // comparison, wherever it stands in the list.
        for (const Resource& expected : Mixed()) {
            bool found = false;
            for (const Resource& r : back) found = found || Same(r, expected);
            EXPECT_TRUE(found) << "missing or changed: " << Keys({expected})[0];
        }
        // The directory entry names the new section, whose data lie in the
        // file, and the checksum covers the result.
        DataDirectoryEntry entry;
        ASSERT_TRUE(ReadDataDirectory(ByteSpan(out), kResourceDirectory, &entry));
        // This is a view into out and is used again below, so out must not be modified before the
        // comparison with the smaller file.
        const ByteSpan section = FindSectionInFile(ByteSpan(out), ".rsrc");
        EXPECT_EQ(section.size, entry.size);
        EXPECT_EQ(BytesAtAddress(ByteSpan(out), entry.address, entry.size).data, section.data);
        // CheckSum lies 64 bytes into the optional header in both image kinds, so one formula
        // serves both passes.
        const std::size_t checksumAt = layout.OptionalHeaderOffset() + 64;
        EXPECT_EQ(ReadU32(ByteSpan(out), checksumAt), ComputePeChecksum(ByteSpan(out), checksumAt));
        // A smaller tree takes the old one's place: same sections, same size.
        Bytes smaller;
        ASSERT_TRUE(ReplaceResources(out, {Mixed()[0]}, &smaller, &error)) << error;
        EXPECT_EQ(smaller.size(), out.size());
        EXPECT_EQ(ReadU16(ByteSpan(smaller), SyntheticPe::kPeOffset + 6), ReadU16(ByteSpan(out), SyntheticPe::kPeOffset + 6));
        EXPECT_TRUE(FindSectionInFile(ByteSpan(smaller), ".oldrsrc").empty());
        EXPECT_EQ(FindSectionInFile(ByteSpan(smaller), ".rsrc").data - ByteSpan(smaller).data,
                  section.data - ByteSpan(out).data);
        ASSERT_TRUE(ReadResources(ByteSpan(smaller), &back, &error)) << error;
        // The list still held the eight resources of the first read. A size of one shows that
        // ReadResources replaces its contents instead of adding to them, and it guards the index
        // below.
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(Same(back[0], Mixed()[0]));
        EXPECT_EQ(ReadU32(ByteSpan(smaller), checksumAt), ComputePeChecksum(ByteSpan(smaller), checksumAt));
        // A larger one goes into a new section; the old section keeps its
        // bytes under another name, and the package section still follows.
        std::vector<Resource> larger = Mixed();
        // These 6144 bytes alone outgrow the place made for the first tree, whose data came to
        // 1643 bytes, so the tree cannot be rewritten where it is.
        larger.push_back(Make(ResourceId::Number(10), ResourceId::Number(7), 0, Bytes(0x1800, 'L')));
        Bytes grown;
        ASSERT_TRUE(ReplaceResources(smaller, larger, &grown, &error)) << error;
        EXPECT_FALSE(FindSectionInFile(ByteSpan(grown), ".oldrsrc").empty());
        Bytes installer;
        ASSERT_TRUE(AddSection(grown, kPackageSectionName, ByteSpan(Bytes(100, 'p')), &installer, &error));
        ASSERT_TRUE(ReadResources(ByteSpan(installer), &back, &error)) << error;
        EXPECT_EQ(back.size(), larger.size());
        for (const Resource& expected : larger) {
            bool found = false;
            for (const Resource& r : back) found = found || Same(r, expected);
            EXPECT_TRUE(found) << "missing or changed: " << Keys({expected})[0];
        }
    }
}

TEST(PeResources, ImagesWithoutResourcesGiveNoneAndSignedImagesAreRefused) {
    // The list starts full, so it ends empty only if a successful read of an image without
    // resources clears it.
    std::vector<Resource> back = Mixed();
    std::string error;
    ASSERT_TRUE(ReadResources(ByteSpan(SyntheticPe().Make()), &back, &error));
    EXPECT_TRUE(back.empty());
    SyntheticPe signedLayout;
    // A signature covers the bytes of the file, so new resources would invalidate it. The message
    // has to give that as the reason.
    signedLayout.signedImage = true;
    Bytes out;
    EXPECT_FALSE(ReplaceResources(signedLayout.Make(), Mixed(), &out, &error));
    EXPECT_NE(error.find("signed"), std::string::npos) << error;
}

// The trees follow the PE resource format: a 16-byte directory header with the count of numbered
// entries at offset 14, then 8-byte entries of name and target. The high bit of a target marks a
// subdirectory, the high bit of a name marks text. Both offsets count from the start of the tree.
TEST(PeResources, MalformedTreesAreRefused) {
    // A resource directory entry pointing at a hand-made tree inside the
    // first data section.
    SyntheticPe layout;
    layout.sections = 2;
    const Bytes base = layout.Make();
    const std::size_t dataAt = layout.sizeOfHeaders + SyntheticPe::kFileAlignment;  // section 2's bytes
    const std::uint32_t dataAddress = 2 * SyntheticPe::kSectionAlignment;
    auto put32 = [](Bytes* d, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) (*d)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Returns a fresh copy of the base with a one-entry root directory at the start of section 2.
    // The other bytes of the section stay as the base has them, so a case can add deeper levels to
    // the copy.
    auto withTree = [&](std::uint32_t entryTarget, std::uint32_t entryName) {
        Bytes pe = base;
        // Section 2 maps 0x200 bytes.
        put32(&pe, layout.SectionTableOffset() + 40 + 8, 0x200);
        pe[dataAt + 14] = 1;  // one numbered entry
        put32(&pe, dataAt + 16, entryName);
        put32(&pe, dataAt + 20, entryTarget);
        DataDirectoryEntry entry{dataAddress, 0x200};
        // EXPECT is needed here: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns Bytes.
        EXPECT_TRUE(WriteDataDirectory(&pe, kResourceDirectory, entry));
        return pe;
    };
    struct Case {
        const char* label;
        Bytes pe;
        const char* message;
    };
    // Target 0 with the high bit set is the root itself. A directory at 0x1F8 needs 16 bytes and
    // would end at 0x208, past the 0x200 mapped. Target 0x20 lacks the high bit, so it is a leaf
    // where a directory belongs. A name at 0x1FF leaves one byte for its two-byte length.
    const Case cases[] = {
        {"directory pointing at itself", withTree(0x80000000u, 3), "twice"},
        {"subdirectory past the section", withTree(0x80000000u | 0x1F8, 3), "outside"},
        {"leaf at the type level", withTree(0x20, 3), "straight at data"},
        {"name past the section", withTree(0x80000000u | 0x40, 0x80000000u | 0x1FF), "name"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    {
        // Seven resources whose leaves share one datum: more data than the
        // file holds, refused before it is copied seven times.
        Bytes pe = withTree(0x80000000u | 0x20, 3);
        // The pieces lie end to end. The type directory takes 16 + 7 * 8 = 72 bytes and ends at
        // 0x68, seven language directories of 24 bytes end at 0x110, and the 16-byte leaf ends at
        // 0x120. The 0xE0 bytes of data from there reach exactly 0x200.
        const std::size_t names = 7, typeDir = 0x20, languageDirs = 0x68, leaf = 0x110;
        pe[dataAt + typeDir + 14] = static_cast<char>(names);
        for (std::size_t i = 0; i < names; ++i) {
            put32(&pe, dataAt + typeDir + 16 + 8 * i, static_cast<std::uint32_t>(i + 1));
            const std::size_t language = languageDirs + 24 * i;
            put32(&pe, dataAt + typeDir + 20 + 8 * i, 0x80000000u | static_cast<std::uint32_t>(language));
            pe[dataAt + language + 14] = 1;
            put32(&pe, dataAt + language + 20, static_cast<std::uint32_t>(leaf));
        }
        // Unlike the offsets in the directories, a leaf gives its data as an address in the loaded
        // image, so the section's address is added.
        put32(&pe, dataAt + leaf, dataAddress + 0x120);
        put32(&pe, dataAt + leaf + 4, 0xE0);
        // Seven times 0xE0 is 1568 bytes. If the synthetic file grew to that size, the case would
        // no longer describe more data than the file holds, so the test stops here.
        ASSERT_GT(names * 0xE0, pe.size());
        all.push_back({"shared data", pe, "overlap"});
    }
    {
        // Two entries for name 1 of type 3, each with its own language
        // directory and leaf: one resource twice, which the loader finds
        // only one of and a rewrite would keep only one of.
        Bytes pe = withTree(0x80000000u | 0x20, 3);
        const std::size_t typeDir = 0x20, languageDirs = 0x68, leaves = 0x110;
        pe[dataAt + typeDir + 14] = 2;
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t language = languageDirs + 24 * i;
            // Both entries carry the number 1, but lead to separate directories and leaves. A
            // shared directory would be a different fault, the one the self-pointing case covers.
            put32(&pe, dataAt + typeDir + 16 + 8 * i, 1);
            put32(&pe, dataAt + typeDir + 20 + 8 * i, 0x80000000u | static_cast<std::uint32_t>(language));
            pe[dataAt + language + 14] = 1;
            put32(&pe, dataAt + language + 20, static_cast<std::uint32_t>(leaves + 16 * i));
        }
        // The message is matched with its parenthesis because the bare word "twice" is also what
        // the self-pointing directory is refused with.
        all.push_back({"one resource twice", pe, "twice (the same type, name and language)"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.label);
        std::vector<Resource> back;
        std::string error;
        EXPECT_FALSE(ReadResources(ByteSpan(c.pe), &back, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(back.empty());
    }
}

// An icon file: a 32x32 4-bit image whose directory entry leaves planes and
// bit count 0, and a 16x16 32-bit image.
Bytes IconFile() {
    auto dib = [](int size, int bits) {
        Bytes d(40, '\0');
        d[0] = 40;
        d[4] = static_cast<char>(size);
        // An icon's bitmap header counts the colour rows and the mask rows together, so the height
        // is doubled: 64 for the 32x32 image.
        d[8] = static_cast<char>(size * 2);
        d[12] = 1;
        d[14] = static_cast<char>(bits);
        // For 32x32 at 4 bits this gives 512 + 128 bytes, for 16x16 at 32 bits 1024 + 64. The size
        // * 4 part is the one-bit mask, whose rows are padded to four bytes.
        d += Bytes(static_cast<std::size_t>(size * size * bits / 8 + size * 4), '\x5A');
        return d;
    };
    const Bytes a = dib(32, 4), b = dib(16, 32);
    // The length is passed because the literal contains zeros and would otherwise end at the first
    // one. The fields are a reserved 0, type 1 and the image count 2.
    Bytes f = Bytes("\0\0\1\0\2\0", 6);
    auto entry = [&](int size, int colours, int planes, int bits, std::size_t bytes, std::size_t offset) {
        f += static_cast<char>(size);
        f += static_cast<char>(size);
        f += static_cast<char>(colours);
        f += '\0';
        f += static_cast<char>(planes);
        f += '\0';
        f += static_cast<char>(bits);
        f += '\0';
        for (int i = 0; i < 4; ++i) f += static_cast<char>((bytes >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) f += static_cast<char>((offset >> (8 * i)) & 0xFF);
    };
    // The directory takes 6 + 2 * 16 = 38 bytes. The first image has 680 bytes and starts at 38,
    // so the second starts at 718. These offsets must match the order in which the images are
    // appended below.
    entry(32, 16, 0, 0, a.size(), 6 + 32);
    entry(16, 0, 1, 32, b.size(), 6 + 32 + a.size());
    return f + a + b;
}

TEST(IconResources, EveryImageBecomesAnIconAndTheGroupListsThem) {
    const Bytes file = IconFile();
    std::vector<Resource> resources;
    std::string why;
    ASSERT_TRUE(IconFileResources(ByteSpan(file), u"DEFAULT_ICON", 1033, &resources, &why)) << why;
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].type.number, kResourceTypeIcon);
    EXPECT_EQ(resources[0].name.number, 1);
    EXPECT_EQ(resources[0].data, file.substr(38, resources[0].data.size()));
    EXPECT_EQ(resources[1].name.number, 2);
    EXPECT_EQ(resources[1].data, file.substr(file.size() - resources[1].data.size()));
    const Resource& group = resources[2];
    EXPECT_EQ(group.type.number, kResourceTypeIconGroup);
    EXPECT_EQ(group.name.name, u"DEFAULT_ICON");
    EXPECT_EQ(group.language, 1033);
    // A group entry has 14 bytes against 16 in the file, because the four-byte file offset gives
    // way to the two-byte number of the icon resource.
    ASSERT_EQ(group.data.size(), 6u + 2 * 14);
    const ByteSpan g(group.data);
    EXPECT_EQ(ReadU16(g, 4), 2);
    // Entry 1: planes and bit count taken from the image's own header.
    EXPECT_EQ(g[6], 32);
    EXPECT_EQ(g[8], 16);
    EXPECT_EQ(ReadU16(g, 10), 1);
    EXPECT_EQ(ReadU16(g, 12), 4);
    EXPECT_EQ(ReadU32(g, 14), resources[0].data.size());
    // This number must equal the name of the icon resource checked above; it is the link from the
    // group to the image.
    EXPECT_EQ(ReadU16(g, 18), 1);
    // Entry 2 as the file gives it.
    EXPECT_EQ(ReadU16(g, 20 + 4), 1);
    EXPECT_EQ(ReadU16(g, 20 + 6), 32);
    EXPECT_EQ(ReadU16(g, 20 + 12), 2);
}

// The icon file with directory entry `index` (0-based) pointing at `size`
// bytes at `offset`.
Bytes WithEntry(Bytes file, std::size_t index, std::size_t size, std::size_t offset) {
    // A directory entry holds the size at its offset 8 and the image's position at 12, both
    // little-endian. The file is taken by value, so the caller's copy stays good for the next
    // case.
    for (int i = 0; i < 4; ++i) {
        file[6 + 16 * index + 8 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        file[6 + 16 * index + 12 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    return file;
}

TEST(IconResources, WhatIsNotAnIconFileIsRefusedWithItsReason) {
    const Bytes good = IconFile();
    Bytes pastEnd = good;
    pastEnd[6 + 15] = '\x7F';  // first image's offset far outside
    // Images are written one resource each: bytes listed twice would be
    // written twice, so every image must have bytes of its own.
    const std::size_t first = ReadU32(ByteSpan(good), 6 + 8), second = ReadU32(ByteSpan(good), 6 + 16 + 8);
    const Bytes shared = WithEntry(good, 1, first, 38);
    // The second image now starts at 708, ten bytes before the first one ends at 718, and ends at
    // 1836 of 1846 bytes. It stays inside the file, so the overlap is the one thing wrong.
    const Bytes overlapping = WithEntry(good, 1, second, 38 + first - 10);
    // The directory ends at 38, so an image at 30 covers its last eight bytes.
    const Bytes overDirectory = WithEntry(good, 0, first, 30);
    Bytes tooMany = good;
    // The count becomes 0x0101. A directory of 257 entries would also run past the end of this
    // file, so the expected message requires the limit to be checked first.
    tooMany[4] = 1;
    tooMany[5] = 1;  // 257 images
    const struct {
        const char* label;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"short", Bytes("\0\0\1", 3), "shorter"},
        {"cursor", Bytes("\0\0\2\0\1\0", 6) + good.substr(6), "type 1"},
        {"PNG file", Bytes("\x89PNG\r\n\x1a\n", 8), "type 1"},
        {"no images", Bytes("\0\0\1\0\0\0", 6), "no image"},
        {"directory cut off", good.substr(0, 20), "runs past"},
        {"image outside", pastEnd, "image 1 lies outside"},
        {"images sharing bytes", shared, "images 1 and 2 share bytes (at offset 38)"},
        {"images overlapping", overlapping, "images 1 and 2 share bytes"},
        {"image over the directory", overDirectory, "image 1 overlaps the directory of images"},
        {"too many images", tooMany, "it lists 257 images; the installer's icon takes at most 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Resource> resources;
        std::string why;
        EXPECT_FALSE(IconFileResources(ByteSpan(c.bytes), u"DEFAULT_ICON", 0, &resources, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A reader of the version tree written the way the format describes it.
struct Block {
    std::u16string key;
    Bytes value;
    // Type 1 means the value is text and its length counts 16-bit units; otherwise the length
    // counts bytes.
    std::uint16_t type = 0;
    std::vector<Block> children;
};

std::size_t Align4(std::size_t v) { return (v + 3) / 4 * 4; }

// Reads the block at offset at and, by recursion, its children. The end it reports is the block's
// own, without padding; the caller aligns it before reading the next sibling. Offsets are absolute
// in d, so alignment is measured from the start of the resource.
Block ParseBlock(ByteSpan d, std::size_t at, std::size_t* end) {
    Block b;
    const std::size_t length = ReadU16(d, at);
    const std::size_t valueLength = ReadU16(d, at + 2);
    b.type = ReadU16(d, at + 4);
    std::size_t p = at + 6;
    while (ReadU16(d, p) != 0) {
        b.key += static_cast<char16_t>(ReadU16(d, p));
        p += 2;
    }
    // p stands on the terminating zero, so two bytes are skipped before aligning. For
    // VS_VERSION_INFO the key ends at 6 + 30 + 2 = 38 and the value starts at 40.
    p = Align4(p + 2);
    const std::size_t valueBytes = b.type == 1 ? valueLength * 2 : valueLength;
    b.value = d.Sub(p, valueBytes).ToBytes();
    p = Align4(p + valueBytes);
    while (p < at + length) {
        std::size_t childEnd = 0;
        b.children.push_back(ParseBlock(d, p, &childEnd));
        p = Align4(childEnd);
    }
    *end = at + length;
    return b;
}

std::u16string TextOf(const Bytes& value) {
    std::u16string s;
    // Bytes are joined low half first. The casts to unsigned char keep a byte above 0x7F from
    // being sign-extended into the other half.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2)
        s += static_cast<char16_t>(static_cast<unsigned char>(value[i]) | (static_cast<unsigned char>(value[i + 1]) << 8));
    return s;
}

TEST(VersionResource, TheTreeHoldsTheFixedPartTheStringsAndTheTranslation) {
    VersionResource v;
    ASSERT_TRUE(ParseVersionNumber("1.2.3", &v.fileVersion));
    v.productVersion = v.fileVersion;
    v.strings = {{"CompanyName", "演示公司"}, {"FileDescription", "演示软件 安装程序"},
                 {"LegalCopyright", ""}, {"ProductName", "A😀"}};
    const Bytes data = BuildVersionResource(v);
    std::size_t end = 0;
    const Block root = ParseBlock(ByteSpan(data), 0, &end);
    // The root's stated length has to cover the whole resource, with no bytes left after it.
    EXPECT_EQ(end, data.size());
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    const ByteSpan fixed(root.value);
    EXPECT_EQ(ReadU32(fixed, 0), 0xFEEF04BDu);
    EXPECT_EQ(ReadU32(fixed, 8), 0x00010002u);   // file version 1.2
    EXPECT_EQ(ReadU32(fixed, 12), 0x00030000u);  // .3.0
    EXPECT_EQ(ReadU32(fixed, 16), 0x00010002u);  // product version
    EXPECT_EQ(ReadU32(fixed, 20), 0x00030000u);
    ASSERT_EQ(root.children.size(), 2u);
    const Block& stringInfo = root.children[0];
    EXPECT_EQ(stringInfo.key, u"StringFileInfo");
    ASSERT_EQ(stringInfo.children.size(), 1u);
    const Block& table = stringInfo.children[0];
    EXPECT_EQ(table.key, u"080404b0");
    // The empty copyright is left out; the others in order, zero-terminated.
    ASSERT_EQ(table.children.size(), 3u);
    EXPECT_EQ(table.children[0].key, u"CompanyName");
    EXPECT_EQ(TextOf(table.children[0].value), std::u16string(u"演示公司") + u'\0');
    EXPECT_EQ(table.children[1].key, u"FileDescription");
    EXPECT_EQ(TextOf(table.children[1].value), std::u16string(u"演示软件 安装程序") + u'\0');
    EXPECT_EQ(table.children[2].key, u"ProductName");
    EXPECT_EQ(TextOf(table.children[2].value), std::u16string(u"A😀") + u'\0') << "a surrogate pair";
    const Block& varInfo = root.children[1];
    EXPECT_EQ(varInfo.key, u"VarFileInfo");
    ASSERT_EQ(varInfo.children.size(), 1u);
    EXPECT_EQ(varInfo.children[0].key, u"Translation");
    // The same pair as the string table's key 080404b0, here as two little-endian 16-bit numbers,
    // 0x0804 and 0x04B0. The two places must agree.
    EXPECT_EQ(varInfo.children[0].value, Bytes("\x04\x08\xB0\x04", 4));
}

TEST(VersionResource, VersionNumbersAcceptedAndRefused) {
    // Three or four parts are accepted, and each must fit in 16 bits, so 65536 is refused. A
    // leading zero passes in "01.2.3", but the nine digits of "000000003" do not, although their
    // value is 3.
    const struct {
        const char* text;
        bool ok;
        std::array<std::uint16_t, 4> parts;
    } cases[] = {
        {"1.2.3", true, {1, 2, 3, 0}},
        {"1.2.3.4", true, {1, 2, 3, 4}},
        {"0.0.0", true, {0, 0, 0, 0}},
        {"65535.65535.65535.65535", true, {65535, 65535, 65535, 65535}},
        {"01.2.3", true, {1, 2, 3, 0}},
        {"1.2", false, {}},
        {"1", false, {}},
        {"", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.65536", false, {}},
        {"1..3", false, {}},
        {"1.2.3.", false, {}},
        {".1.2.3", false, {}},
        {"1.2.3-beta", false, {}},
        {"1.2.+3", false, {}},
        {" 1.2.3", false, {}},
        {"1.2.000000003", false, {}},
    };
    for (const auto& c : cases) {
        // Starting from nines shows that a three-part number really sets the fourth part to 0
        // instead of leaving it alone.
        std::array<std::uint16_t, 4> parts{9, 9, 9, 9};
        EXPECT_EQ(ParseVersionNumber(c.text, &parts), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(parts, c.parts) << c.text;
    }
}

}  // namespace
}  // namespace zipsetup
