// The package section: added to an executable, found again in the file and
// in a loaded image, and every executable that cannot take it refused.
#include "package/pe_sections.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "package/pe_format.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup {
namespace {

using testing::SyntheticPe;

// Assembles the value from the highest byte down, so the little-endian bytes 00 20 00 00 give
// 0x2000. The cast to unsigned char keeps bytes above 0x7F from sign-extending into the higher
// bits, and at() throws when an offset runs past the end.
std::uint32_t Get32(const Bytes& d, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d.at(at + i));
    return v;
}
std::uint16_t Get16(const Bytes& d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d.at(at)) |
                                      (static_cast<unsigned char>(d.at(at + 1)) << 8));
}

// Bytes that look like a package: not a multiple of any alignment.
Bytes Content(std::size_t size) {
    Bytes content(size, '\0');
    // The stored byte is the low eight bits: 3, 10, 17 and so on. As 7 is odd, the values repeat
    // only after 256 bytes, so content read from a start that is off by a few bytes compares
    // unequal.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
    return content;
}

// What the loader does: headers at the base, each section at its address.
Bytes MapImage(const Bytes& file, const SyntheticPe& layout) {
    // The layout must be the one the file was made from: it supplies the header offsets, while
    // sizes and addresses are read from the file.
    const std::size_t o = layout.OptionalHeaderOffset();
    // Offset 56 holds SizeOfImage and offset 60 SizeOfHeaders, in PE32 and PE32+ alike. The zero
    // fill stands for memory that no raw data cover.
    Bytes image(Get32(file, o + 56), '\0');
    std::memcpy(&image[0], file.data(), Get32(file, o + 60));
    const std::size_t sections = Get16(file, SyntheticPe::kPeOffset + 6);
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t s = layout.SectionTableOffset() + 40 * i;
        // SizeOfRawData includes the padding to the file alignment, VirtualSize does not. For a
        // 10-byte package stored in 0x200 bytes the smaller value, 10, is copied.
        const std::uint32_t raw = std::min(Get32(file, s + 8), Get32(file, s + 16));
        // Copies from PointerToRawData (offset 20) to VirtualAddress (offset 12). memcpy checks no
        // bounds, so pass only files whose section headers are intact.
        std::memcpy(&image[Get32(file, s + 12)], file.data() + Get32(file, s + 20), raw);
    }
    return image;
}

// One stub layout and content size that AddSection must accept. The label becomes part of the test
// name, so it must be unique in the suite and consist of letters, digits or underscores.
struct AddCase {
    const char* label;
    SyntheticPe layout;
    std::size_t contentSize;
};

// Test names and messages show the case by its label.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.label; }

class AddSectionTest : public ::testing::TestWithParam<AddCase> {};

// Checks the new file through both lookup functions, then field by field against the stub. With
// three sections and 5001 bytes of content, the raw size is rounded up to 0x1400, the section
// starts at address 0x4000, and SizeOfImage becomes 0x4000 + 0x1389 rounded up, which is 0x6000.
TEST_P(AddSectionTest, GivesTheContentBackAndKeepsTheHeadersConsistent) {
    const AddCase& c = GetParam();
    const Bytes stub = c.layout.Make();
    const Bytes content = Content(c.contentSize);
    Bytes out;
    std::string error;
    ASSERT_TRUE(AddSection(stub, kPackageSectionName, ByteSpan(content), &out, &error)) << error;

    EXPECT_EQ(FindSectionInFile(ByteSpan(out), kPackageSectionName).ToBytes(), content);
    const Bytes image = MapImage(out, c.layout);
    EXPECT_EQ(FindSectionInLoadedImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(),
                                       kPackageSectionName)
                  .ToBytes(),
              content);

    const std::size_t o = c.layout.OptionalHeaderOffset();
    const std::size_t n = static_cast<std::size_t>(c.layout.sections);
    EXPECT_EQ(Get16(out, SyntheticPe::kPeOffset + 6), n + 1);
    // A section header takes 40 bytes and the stub has n of them, so the new header has index n.
    const std::size_t s = c.layout.SectionTableOffset() + 40 * n;
    // The name field is eight bytes wide and padded with zeros. The explicit length keeps the two
    // zero bytes in the expected value.
    EXPECT_EQ(out.substr(s, 8), Bytes(".zspkg\0\0", 8));
    EXPECT_EQ(Get32(out, s + 8), content.size());
    const std::uint32_t virtualAddress = Get32(out, s + 12);
    const std::uint32_t rawSize = Get32(out, s + 16);
    const std::uint32_t rawPointer = Get32(out, s + 20);
    // The stub's SizeOfImage serves as the expected address because this generated stub ends with
    // its last section. PlacesTheSectionRightAfterTheLastOneInMemory covers a stub where the two
    // differ.
    EXPECT_EQ(virtualAddress, Get32(stub, o + 56)) << "right after the last section";
    EXPECT_EQ(virtualAddress % SyntheticPe::kSectionAlignment, 0u);
    EXPECT_EQ(rawPointer % SyntheticPe::kFileAlignment, 0u);
    EXPECT_EQ(rawSize % SyntheticPe::kFileAlignment, 0u);
    EXPECT_GE(rawSize, content.size());
    // Together with the check above, this allows less than one alignment unit of padding: 0x200
    // bytes of content must take exactly 0x200, not 0x400. The values are unsigned, so the order
    // check has to hold for the difference to mean anything.
    EXPECT_LT(rawSize - content.size(), SyntheticPe::kFileAlignment);
    EXPECT_EQ(rawPointer + rawSize, out.size()) << "nothing after the new section";
    // Trailing zero padding may be replaced by the new section, so the limit is the stub's size
    // without it.
    EXPECT_GE(rawPointer, stub.size() - c.layout.trailing.size()) << "nothing of the stub overwritten";
    // Initialized data, readable, but neither writable nor executable.
    EXPECT_EQ(Get32(out, s + 36), 0x40000040u);
    const std::uint32_t sizeOfImage = Get32(out, o + 56);
    EXPECT_EQ(sizeOfImage % SyntheticPe::kSectionAlignment, 0u);
    EXPECT_GE(sizeOfImage, virtualAddress + content.size());
    EXPECT_LT(sizeOfImage - (virtualAddress + content.size()), SyntheticPe::kSectionAlignment);
    // The field counts raw sizes, so it grows by the padded size and not by the content size.
    EXPECT_EQ(Get32(out, o + 8), Get32(stub, o + 8) + rawSize) << "SizeOfInitializedData";
    // Offset 64 is the CheckSum field. It has to be computed after the other header changes, since
    // they are part of the sum.
    EXPECT_EQ(Get32(out, o + 64), ComputePeChecksum(ByteSpan(out), o + 64));
    EXPECT_NE(Get32(out, o + 64), 0u);
    // Sections, symbols and the rest of the headers are where they were.
    const std::size_t kept = stub.size() - c.layout.trailing.size();
    // The compared range runs from the end of the headers to the end of the stub without its
    // padding, so it takes in a symbol table stored behind the sections.
    EXPECT_EQ(out.substr(c.layout.sizeOfHeaders, kept - c.layout.sizeOfHeaders),
              stub.substr(c.layout.sizeOfHeaders, kept - c.layout.sizeOfHeaders));
    const std::size_t sectionCount = SyntheticPe::kPeOffset + 6;
    EXPECT_EQ(out.substr(0, sectionCount), stub.substr(0, sectionCount));
    // The header bytes before SizeOfInitializedData must be unchanged apart from the two-byte
    // section count. That includes the file header's pointer to the symbol table, which stays
    // right because the table does not move.
    EXPECT_EQ(out.substr(sectionCount + 2, o + 8 - sectionCount - 2), stub.substr(sectionCount + 2, o + 8 - sectionCount - 2));
}

SyntheticPe Layout(bool pe32Plus, int sections, bool symbols = false, std::string trailing = "") {
    SyntheticPe pe;
    pe.pe32Plus = pe32Plus;
    pe.sections = sections;
    pe.symbolTable = symbols;
    pe.trailing = std::move(trailing);
    return pe;
}

// The sizes lie on both sides of the alignments: one byte, exactly 0x200, and 0x1801, which needs
// two pages in memory. In LastHeaderSlot, four sections leave space for one more header, ending at
// 0x138 + 5 * 40 = 0x200; a stub with five sections is in the refusal cases.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AddSectionTest,
    ::testing::Values(AddCase{"Pe32OneByte", Layout(false, 1), 1},
                      AddCase{"Pe32ExactlyOneFileAlignment", Layout(false, 1), 0x200},
                      AddCase{"Pe32OddSize", Layout(false, 3), 5001},
                      AddCase{"Pe32MoreThanASectionAlignment", Layout(false, 2), 0x1801},
                      AddCase{"Pe32PlusOddSize", Layout(true, 2), 777},
                      AddCase{"Pe32WithSymbolTable", Layout(false, 1, true), 300},
                      AddCase{"Pe32PlusWithSymbolTable", Layout(true, 1, true), 300},
                      AddCase{"ZeroPaddingAtTheEndIsDropped", Layout(false, 1, false, std::string(100, '\0')), 64},
                      AddCase{"LastHeaderSlot", Layout(false, 4), 64}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.label); });

TEST(AddSection, PlacesTheSectionRightAfterTheLastOneInMemory) {
    // The loader wants sections back to back: a SizeOfImage that claims more
    // leaves no gap before the new section.
    Bytes stub = SyntheticPe().Make();
    const std::size_t o = SyntheticPe().OptionalHeaderOffset();
    // This is the second lowest byte of the little-endian field, so 00 20 00 00 becomes 00 50 00
    // 00.
    stub[o + 57] = '\x50';  // SizeOfImage 0x5000 instead of 0x2000
    Bytes out;
    std::string error;
    ASSERT_TRUE(AddSection(stub, kPackageSectionName, ByteSpan(Content(5)), &out, &error)) << error;
    const std::size_t s = SyntheticPe().SectionTableOffset() + 40;
    // The stub's single section starts at 0x1000 and fills one page, so the next free address is
    // 0x2000. Five bytes of content take one more page, and the inflated 0x5000 is replaced by
    // 0x3000.
    EXPECT_EQ(Get32(out, s + 12), 0x2000u);
    EXPECT_EQ(Get32(out, o + 56), 0x3000u);
}

// The checksum adds the file's 16-bit words, folds the carries back in and finally adds the file
// length. The optional header starts at 0x58 in both formats, so the field lies at 0x58 + 64.
TEST(PeChecksum, MatchesTheStandardAlgorithm) {
    // Values of the standard image checksum for these files, computed by
    // an independent implementation.
    EXPECT_EQ(ComputePeChecksum(ByteSpan(SyntheticPe().Make()), 0x58 + 64), 0x6071u);
    SyntheticPe plus;
    plus.pe32Plus = true;
    plus.sections = 2;
    EXPECT_EQ(ComputePeChecksum(ByteSpan(plus.Make()), 0x58 + 64), 0x29CFu);
}

TEST(PeChecksum, IgnoresTheStoredCheckSumAndCountsAnOddLastByte) {
    Bytes file = SyntheticPe().Make();
    const std::uint32_t before = ComputePeChecksum(ByteSpan(file), 0x58 + 64);
    // Changes the lowest and the highest byte of the four-byte field, so a sum that skipped just
    // half of it would differ.
    file[0x58 + 64] = '\x7F';
    file[0x58 + 67] = '\x01';
    EXPECT_EQ(ComputePeChecksum(ByteSpan(file), 0x58 + 64), before);
    file.push_back('\x05');
    // The lone last byte counts as the low half of a word and adds 5, and the length grows by 1.
    // From 0x6071 this causes no carry, so plain addition gives the expected value.
    EXPECT_EQ(ComputePeChecksum(ByteSpan(file), 0x58 + 64), before + 5 + 1);
}

// A stub, section name and content size that AddSection must refuse. The expected text is a
// fragment, so the rest of the message may change freely.
struct RefusalCase {
    const char* label;
    Bytes stub;
    const char* name;
    std::size_t contentSize;
    const char* expected;  // part of the message
};

// Test names and messages show the case by its label.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class AddSectionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AddSectionRefusal, SaysWhyAndWritesNothing) {
    const RefusalCase& c = GetParam();
    // The marker text shows that a refusal leaves the output alone; an empty string could not be
    // told from one that had been cleared.
    Bytes out = "untouched";
    std::string error;
    EXPECT_FALSE(AddSection(c.stub, c.name, ByteSpan(Content(c.contentSize)), &out, &error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(out, "untouched");
}

// Overwrites bytes without changing the length, provided the patch ends inside the file. Patches
// that contain zero bytes need Bytes with an explicit length, because a plain literal ends at its
// first zero.
Bytes Patched(Bytes file, std::size_t at, Bytes bytes) { return file.replace(at, bytes.size(), bytes); }

// The package header is the second one in the table, at SectionTableOffset() + 40. Its VirtualSize
// is 10 and its raw size 0x200, numbers the lookup tests rely on.
Bytes WithPackageSection() {
    Bytes out;
    std::string error;
    AddSection(SyntheticPe().Make(), kPackageSectionName, ByteSpan(Content(10)), &out, &error);
    return out;
}

SyntheticPe Signed() {
    SyntheticPe pe;
    pe.signedImage = true;
    return pe;
}

// Each patch targets one header field. The four bytes at 0x3C move the PE header to 0xFFF0; 0x46
// is the section count, where 255 headers of 40 bytes overrun the file; 0x107 at 0x58 is neither
// 0x10B nor 0x20B. 0x160 is where the second section header would go: one case puts a nonzero byte
// there, another points data directory 11, the bound imports, at it.
INSTANTIATE_TEST_SUITE_P(
    Stubs, AddSectionRefusal,
    ::testing::Values(
        RefusalCase{"NotAnExecutable", Bytes("just some text, not a program at all............................"),
                    ".zspkg", 10, "not a PE executable"},
        RefusalCase{"TooShort", Bytes("MZ"), ".zspkg", 10, "not a PE executable"},
        RefusalCase{"PeOffsetPastTheEnd", Patched(SyntheticPe().Make(), 0x3C, Bytes("\xF0\xFF\x00\x00", 4)),
                    ".zspkg", 10, "past the end"},
        RefusalCase{"NoPeSignature", Patched(SyntheticPe().Make(), 0x40, "NE"), ".zspkg", 10, "no PE signature"},
        RefusalCase{"UnknownOptionalHeader", Patched(SyntheticPe().Make(), 0x58, Bytes("\x07\x01", 2)), ".zspkg", 10,
                    "neither PE32 nor PE32+"},
        RefusalCase{"SectionTablePastTheEnd", Patched(SyntheticPe().Make(), 0x46, Bytes("\xFF\x00", 2)), ".zspkg",
                    10, "section table"},
        RefusalCase{"Signed", Signed().Make(), ".zspkg", 10, "signed"},
        RefusalCase{"NoRoomForAHeader", Layout(false, 5).Make(), ".zspkg", 10, "no room"},
        RefusalCase{"HeaderSpaceInUse", Patched(SyntheticPe().Make(), 0x160, "X"), ".zspkg", 10, "in use"},
        // Zero bytes there, but the loader would read the new header as them.
        RefusalCase{"BoundImportsAfterTheTable",
                    Patched(SyntheticPe().Make(), 0x58 + 96 + 8 * 11, Bytes("\x60\x01\x00\x00\x10\x00\x00\x00", 8)),
                    ".zspkg", 10, "bound imports"},
        RefusalCase{"SameNameTwice", WithPackageSection(), ".zspkg", 10, "already has a section"},
        RefusalCase{"Overlay", Layout(false, 1, false, "appended data").Make(), ".zspkg", 10, "overlay"},
        RefusalCase{"TruncatedSection", SyntheticPe().Make().substr(0, 0x300), ".zspkg", 10, "past the end"},
        RefusalCase{"EmptyContent", SyntheticPe().Make(), ".zspkg", 0, "nothing to put"},
        RefusalCase{"LongName", SyntheticPe().Make(), ".packagedata", 10, "1 to 8"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

// The refusal names the section that does not fit: the package, or a
// resource tree that outgrew its place. Only address space is reserved for
// the content (never-written pages read as zeros and cost no memory).
TEST(AddSection, ASectionTooLargeForA32BitImageIsNamed) {
    const std::size_t size = pe::kMaxImageSize;
    void* region = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED, not with null, and the span below must not be built
    // over that value.
    ASSERT_NE(region, MAP_FAILED);
    // Two names are tried so that a message with a fixed section name would fail.
    for (const char* name : {".rsrc", ".zspkg"}) {
        Bytes out = "untouched";
        std::string error;
        EXPECT_FALSE(AddSection(SyntheticPe().Make(), name, ByteSpan(region, size), &out, &error));
        EXPECT_NE(error.find("the section " + std::string(name) + " of " + std::to_string(size) +
                             " bytes makes the executable too large"),
                  std::string::npos)
            << error;
        EXPECT_EQ(out, "untouched");
    }
    ::munmap(region, size);
}

TEST(FindSection, MissingSectionGivesNothing) {
    const Bytes file = SyntheticPe().Make();
    EXPECT_TRUE(FindSectionInFile(ByteSpan(file), kPackageSectionName).empty());
    EXPECT_FALSE(FindSectionInFile(ByteSpan(file), ".text").empty());
    // The name is a prefix of .text, so a comparison over the length of the shorter name would
    // wrongly match.
    EXPECT_TRUE(FindSectionInFile(ByteSpan(file), ".tex").empty()) << "names match whole";
    EXPECT_TRUE(FindSectionInLoadedImage(nullptr, 0, kPackageSectionName).empty());
}

// With VirtualSize 10 and raw size 0x200 the result has 10 bytes, without the padding. Once
// VirtualSize is 0x1000, the file still stores just 0x200 bytes, so that becomes the limit.
TEST(FindSection, SizeIsTheSmallerOfVirtualAndRawSize) {
    Bytes file = WithPackageSection();
    const std::size_t s = SyntheticPe().SectionTableOffset() + 40;
    EXPECT_EQ(FindSectionInFile(ByteSpan(file), kPackageSectionName).size, 10u);
    file = Patched(file, s + 8, Bytes("\x00\x10\x00\x00", 4));  // VirtualSize 0x1000 > SizeOfRawData 0x200
    EXPECT_EQ(FindSectionInFile(ByteSpan(file), kPackageSectionName).size, 0x200u);
}

TEST(FindSection, SectionOutsideTheBytesGivesNothing) {
    Bytes file = WithPackageSection();
    const std::size_t s = SyntheticPe().SectionTableOffset() + 40;
    // The little-endian bytes give 0x100000, far beyond this small file.
    Bytes moved = Patched(file, s + 20, Bytes("\x00\x00\x10\x00", 4));  // PointerToRawData past the end
    EXPECT_TRUE(FindSectionInFile(ByteSpan(moved), kPackageSectionName).empty());
    const Bytes image = MapImage(file, SyntheticPe());
    // The section starts at address 0x2000 and is 10 bytes long, so a size of 0x2004 covers its
    // first four bytes. The result must be empty, not a shortened span.
    EXPECT_TRUE(FindSectionInLoadedImage(reinterpret_cast<const std::uint8_t*>(image.data()), 0x2004,
                                         kPackageSectionName)
                    .empty());
}

// Every cut of a valid installer, and headers with every byte set to 0xFF
// in turn: never a read outside the bytes (the sanitizer build checks),
// and anything found lies inside them.
TEST(FindSection, DamagedHeadersAreReadSafely) {
    const Bytes file = WithPackageSection();
    // The headers are whole once the section table (the stub's section and
    // the package's) is.
    const std::size_t tableEnd = SyntheticPe().SectionTableOffset() + 40 * 2;
    // The loop below cuts at each length up to 0x400 and then in steps of 97. The table has to end
    // in the first part, so that the exact length at which the file becomes valid is tried.
    ASSERT_LT(tableEnd, 0x400u);
    for (std::size_t length = 0; length < file.size(); length += (length < 0x400 ? 1 : 97)) {
        const Bytes cut = file.substr(0, length);
        const ByteSpan found = FindSectionInFile(ByteSpan(cut), kPackageSectionName);
        EXPECT_TRUE(found.empty() || found.end() <= ByteSpan(cut).end());
        std::string why;
        // The answer turns at the last byte of the section table, 0x138 + 80 = 0x188: a cut at
        // 0x187 is refused, one at 0x188 accepted, although the raw data are still missing.
        EXPECT_EQ(IsPeImage(ByteSpan(cut), &why), length >= tableEnd) << "cut at " << length << ": " << why;
        if (length < tableEnd) EXPECT_FALSE(why.empty()) << "cut at " << length;
    }
    EXPECT_TRUE(IsPeImage(ByteSpan(file), nullptr));
    for (std::size_t at = 0; at < 0x200; ++at) {
        Bytes damaged = file;
        damaged[at] = '\xFF';
        const ByteSpan found = FindSectionInFile(ByteSpan(damaged), kPackageSectionName);
        EXPECT_TRUE(found.empty() || found.end() <= ByteSpan(damaged).end());
        // The file bytes stand in for a loaded image here. The addresses then point at the wrong
        // content, which does not matter, because only the bounds of the result are checked.
        const ByteSpan mapped = FindSectionInLoadedImage(reinterpret_cast<const std::uint8_t*>(damaged.data()),
                                                         damaged.size(), kPackageSectionName);
        EXPECT_TRUE(mapped.empty() || mapped.end() <= ByteSpan(damaged).end());
        Bytes out;
        std::string error;
        // Either outcome is allowed for a damaged stub. If the section is added, though, it must
        // be found again with its content unchanged.
        if (AddSection(damaged, ".extra", ByteSpan(Content(3)), &out, &error))
            EXPECT_EQ(FindSectionInFile(ByteSpan(out), ".extra").ToBytes(), Content(3)) << "byte " << at;
    }
}

// A section is rewritten in place only over raw bytes of its own: one whose
// raw data lie over the headers or over another section is left as it is.
TEST(ReplaceSectionContents, RewritesOnlyRawDataOfItsOwn) {
    SyntheticPe layout;
    layout.sections = 3;
    const Bytes base = layout.Make();
    const std::size_t third = layout.SectionTableOffset() + 2 * 40;  // its header
    // Sections start at one alignment unit and take one each, so the third lies at 0x3000.
    // ReplaceSectionContents picks the section by this address.
    const std::uint32_t address = 3 * SyntheticPe::kSectionAlignment;
    auto put32 = [](Bytes* pe, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) (*pe)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    Bytes own = base;
    ASSERT_TRUE(ReplaceSectionContents(&own, address, ByteSpan(Content(16))));
    const std::size_t thirdRaw = layout.sizeOfHeaders + 2 * SyntheticPe::kFileAlignment;
    EXPECT_EQ(own.substr(thirdRaw, 16), Content(16));
    // The bytes before the third section's raw data include the headers, so this also shows that
    // the rewrite leaves the headers as they were.
    EXPECT_EQ(own.substr(0, thirdRaw), base.substr(0, thirdRaw));
    const std::uint32_t tableEnd = static_cast<std::uint32_t>(third + 40);
    // In the second case the raw data begin 0x20 bytes after the claimed end of the headers, yet
    // cover the last 0x20 bytes of the section table, so SizeOfHeaders alone is no sufficient
    // limit. In the last case they start halfway into the second section and end halfway into the
    // third section's former place.
    const struct {
        const char* label;
        std::uint32_t rawPointer, rawSize, sizeOfHeaders;
    } cases[] = {
        {"over the headers", 0x100, 0x200, layout.sizeOfHeaders},
        {"over a section table longer than SizeOfHeaders says", tableEnd - 0x20, 0x20, tableEnd - 0x40},
        {"over the first section", layout.sizeOfHeaders, 0x200, layout.sizeOfHeaders},
        {"half over the second section", layout.sizeOfHeaders + SyntheticPe::kFileAlignment + 0x100, 0x200,
         layout.sizeOfHeaders},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes pe = base;
        put32(&pe, third + 16, c.rawSize);
        put32(&pe, third + 20, c.rawPointer);
        put32(&pe, layout.OptionalHeaderOffset() + 60, c.sizeOfHeaders);
        // Kept apart from pe so that the whole file can be compared after the refusal.
        Bytes edited = pe;
        EXPECT_FALSE(ReplaceSectionContents(&edited, address, ByteSpan(Content(16))));
        EXPECT_EQ(edited, pe);
    }
}

}  // namespace
}  // namespace zipsetup
