// The loader's layout rules: each one broken on its own in an image that
// otherwise keeps them all, and every edit the packaging tool makes keeping
// them, the in-place rewrite of a smaller resource tree above all (it used
// to leave a gap before the next section, which Windows refuses).
#include "package/pe_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "package/pe_resources.h"
#include "package/pe_sections.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup {
namespace {

using testing::SyntheticPe;

constexpr std::uint32_t kPage = SyntheticPe::kSectionAlignment;
constexpr std::uint32_t kFile = SyntheticPe::kFileAlignment;

void Put32(Bytes* pe, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*pe)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

SyntheticPe ThreeSections() {
    SyntheticPe layout;
    layout.sections = 3;
    return layout;
}

// Where fields of the three-section image lie.
const SyntheticPe kLayout = ThreeSections();
const std::size_t kOptional = kLayout.OptionalHeaderOffset();
std::size_t SectionField(int section, std::size_t offset) { return kLayout.SectionTableOffset() + 40 * section + offset; }
std::size_t Directory(int entry) { return kOptional + 96 + 8 * entry; }

Resource Blob(std::uint16_t type, std::size_t size) {
    Resource r;
    r.type = ResourceId::Number(type);
    r.name = ResourceId::Number(1);
    r.language = 2052;
    r.data = Bytes(size, 'r');
    return r;
}

struct Breach {
    const char* label;
    std::vector<std::pair<std::size_t, std::uint32_t>> fields;  // offset, new value
    const char* appended;                                       // bytes added at the end
    const char* expected;                                       // part of the violation
};

const Breach kBreaches[] = {
    {"a page-sized gap before the third section", {{SectionField(2, 12), 4 * kPage}, {kOptional + 56, 5 * kPage}}, "",
     "starts at 0x4000, not at 0x3000"},
    {"the second section running into the third", {{SectionField(1, 8), kPage + 1}}, "", "starts at 0x3000, not at 0x4000"},
    {"the first section not where the headers end", {{SectionField(0, 12), 2 * kPage}}, "", "where the headers end"},
    {"SizeOfImage past the last section", {{kOptional + 56, 5 * kPage}}, "", "SizeOfImage 0x5000"},
    {"SizeOfImage short of the last section", {{kOptional + 56, 3 * kPage}}, "", "SizeOfImage 0x3000"},
    {"FileAlignment not a power of two", {{kOptional + 36, 0x300}}, "", "FileAlignment 0x300"},
    {"FileAlignment above SectionAlignment", {{kOptional + 36, 2 * kPage}}, "", "larger than SectionAlignment"},
    {"SectionAlignment not a power of two", {{kOptional + 32, 0x1800}}, "", "SectionAlignment 0x1800"},
    {"SizeOfHeaders not a multiple of FileAlignment", {{kOptional + 60, 0x300}}, "", "SizeOfHeaders 0x300"},
    {"SizeOfHeaders before the end of the section table", {{kOptional + 60, 0}}, "", "section table"},
    {"raw data not aligned", {{SectionField(1, 20), kLayout.sizeOfHeaders + kFile + 0x10}}, "", "not aligned"},
    {"raw data past the end of the file", {{SectionField(2, 16), 2 * kFile}}, "", "past the end of the file"},
    {"raw data inside the headers", {{SectionField(1, 20), 0}}, "", "inside the headers"},
    {"the resource directory outside every section", {{Directory(2), 8 * kPage}, {Directory(2) + 4, 16}}, "",
     "data directory 2"},
    {"the import directory across two sections", {{Directory(1), kPage + 8}, {Directory(1) + 4, kPage}}, "",
     "data directory 1"},
    {"the bound imports outside every section and the headers", {{Directory(11), 8 * kPage}, {Directory(11) + 4, 16}},
     "", "data directory 11 (0x8000, 0x10) lies outside every section and outside the headers"},
    {"the entry point in data", {{kOptional + 16, 2 * kPage}}, "", "holds no code"},
    {"the entry point outside every section", {{kOptional + 16, 9 * kPage}}, "", "entry point 0x9000"},
    {"no entry point in an executable", {{kOptional + 16, 0}}, "", "no entry point"},
    {"a certificate table not 8-byte aligned",
     {{Directory(4), kLayout.sizeOfHeaders + 3 * kFile + 4}, {Directory(4) + 4, 4}}, "\1\2\3\4\5\6\7\x08", "8-byte"},
    {"a certificate table with data after it",
     {{Directory(4), kLayout.sizeOfHeaders + 3 * kFile}, {Directory(4) + 4, 8}}, "certificate+trailer", "end the file"},
    {"a certificate table over section data", {{Directory(4), kLayout.sizeOfHeaders}, {Directory(4) + 4, 3 * kFile}}, "",
     "before the end of the sections' data"},
};

TEST(LoaderLayout, EachBrokenRuleIsNamed) {
    const Bytes base = kLayout.Make();
    std::string violation;
    ASSERT_TRUE(MeetsLoaderLayout(ByteSpan(base), &violation)) << violation;
    for (const Breach& b : kBreaches) {
        SCOPED_TRACE(b.label);
        Bytes pe = base + b.appended;
        for (const auto& [at, value] : b.fields) Put32(&pe, at, value);
        violation.clear();
        EXPECT_FALSE(MeetsLoaderLayout(ByteSpan(pe), &violation));
        EXPECT_NE(violation.find(b.expected), std::string::npos) << violation;
        // The writers either refuse such an image or mend it (a wrong
        // SizeOfImage is set anew): what they give keeps every rule.
        for (int writer = 0; writer < 2; ++writer) {
            Bytes out;
            std::string error;
            const bool wrote = writer == 0 ? AddSection(pe, kPackageSectionName, ByteSpan(Bytes(10, 'p')), &out, &error)
                                           : ReplaceResources(pe, {Blob(3, 0x40)}, &out, &error);
            if (wrote) EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(out), &violation)) << violation;
            else EXPECT_EQ(error.rfind(kLayoutFaultPrefix, 0), std::string::npos) << error;
        }
    }
}

TEST(LoaderLayout, SignedImagesOfBothKindsKeepTheRules) {
    SyntheticPe layout;
    layout.signedImage = true;  // a certificate table of 8 bytes ending the file
    std::string violation;
    EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(layout.Make()), &violation)) << violation;
    layout.pe32Plus = true;
    EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(layout.Make()), &violation)) << violation;
}

// Linkers write the bound imports into the headers, after the section
// table; when an image keeps them inside its resource section instead, the
// resources go into a new section and the old one stays whole.
TEST(LoaderLayout, BoundImportsStayWhereTheLoaderReadsThem) {
    std::string violation, error;
    Bytes inHeaders = kLayout.Make();
    Put32(&inHeaders, Directory(11), kLayout.sizeOfHeaders - 0x10);
    Put32(&inHeaders, Directory(11) + 4, 0x10);
    EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(inHeaders), &violation)) << violation;

    SyntheticPe layout;
    layout.sections = 2;
    layout.sizeOfHeaders = 0x400;
    Bytes image;
    ASSERT_TRUE(ReplaceResources(layout.Make(), {Blob(10, kPage + 0x800)}, &image, &error)) << error;
    DataDirectoryEntry resources;
    ASSERT_TRUE(ReadDataDirectory(ByteSpan(image), kResourceDirectory, &resources));
    ASSERT_TRUE(WriteDataDirectory(&image, 11, DataDirectoryEntry{resources.address + kPage, 0x10}));
    ASSERT_TRUE(MeetsLoaderLayout(ByteSpan(image), &violation)) << violation;
    Bytes rewritten;
    ASSERT_TRUE(ReplaceResources(image, {Blob(3, 0x40)}, &rewritten, &error)) << error;
    EXPECT_GT(rewritten.size(), image.size()) << "a new section, not in place";
    EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(rewritten), &violation)) << violation;
    EXPECT_EQ(BytesAtAddress(ByteSpan(rewritten), resources.address + kPage, 0x10).ToBytes(),
              BytesAtAddress(ByteSpan(image), resources.address + kPage, 0x10).ToBytes());
}

// The inputs the resource tree's fuzz target once stopped on: a tree that
// reads is written back into the same image either soundly or refused as
// the input's fault, never as the writer's. The first of them keeps its
// bound imports inside the resource section, which an in-place rewrite
// used to cut off.
TEST(LoaderLayout, TheFuzzTargetsRegressionInputsRewriteSoundly) {
    const char* source = std::getenv("ZIPSETUP_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "ZIPSETUP_SOURCE_DIR is not set";
    const std::filesystem::path folder = std::filesystem::path(source) / "fuzz/regressions/fuzz_pe_resources";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++inputs;
        std::vector<Resource> resources, back;
        std::string error, violation;
        if (!ReadResources(ByteSpan(image), &resources, &error)) continue;
        Bytes rewritten;
        if (!ReplaceResources(image, resources, &rewritten, &error)) {
            EXPECT_EQ(error.rfind(kLayoutFaultPrefix, 0), std::string::npos) << error;
            continue;
        }
        EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(rewritten), &violation)) << violation;
        ASSERT_TRUE(ReadResources(ByteSpan(rewritten), &back, &error)) << error;
        EXPECT_EQ(back.size(), resources.size());
    }
    EXPECT_GE(inputs, 4);
}

// The installer's life in the packaging tool: resources too large for the
// stub's section go to a new one, later trees shrink and grow in place,
// and the package section comes last; every image keeps every rule, and
// the section after the rewritten one stays where it was.
TEST(LoaderLayout, EveryEditKeepsTheRules) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        SyntheticPe layout;
        layout.pe32Plus = pe32Plus;
        layout.sections = 2;
        layout.sizeOfHeaders = 0x400;
        std::string error, violation;
        Bytes twoPages, shrunk, regrown, installer;
        // Two and a half pages of resources: a new section of three pages.
        ASSERT_TRUE(ReplaceResources(layout.Make(), {Blob(10, 2 * kPage + 0x800)}, &twoPages, &error)) << error;
        EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(twoPages), &violation)) << violation;
        ASSERT_TRUE(AddSection(twoPages, ".reloc", ByteSpan(Bytes(0x20, 'x')), &installer, &error)) << error;
        const Bytes withNext = installer;
        // A tree of one small icon fits in its first page.
        ASSERT_TRUE(ReplaceResources(withNext, {Blob(3, 0x40)}, &shrunk, &error)) << error;
        EXPECT_EQ(shrunk.size(), withNext.size()) << "rewritten in place";
        EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(shrunk), &violation)) << violation;
        ASSERT_TRUE(ReplaceResources(shrunk, {Blob(10, kPage + 0x10)}, &regrown, &error)) << error;
        EXPECT_EQ(regrown.size(), withNext.size()) << "rewritten in place";
        EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(regrown), &violation)) << violation;
        ASSERT_TRUE(AddSection(regrown, kPackageSectionName, ByteSpan(Bytes(0x1234, 'p')), &installer, &error));
        EXPECT_TRUE(MeetsLoaderLayout(ByteSpan(installer), &violation)) << violation;
        EXPECT_EQ(FindSectionInFile(ByteSpan(installer), kPackageSectionName).size, 0x1234u);
        std::vector<Resource> back;
        ASSERT_TRUE(ReadResources(ByteSpan(installer), &back, &error)) << error;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].data.size(), kPage + 0x10);
    }
}

}  // namespace
}  // namespace zipsetup
