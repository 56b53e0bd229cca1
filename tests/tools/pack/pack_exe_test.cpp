// The installer executable the tool writes: the package's icon and a
// version resource in the stub's resources, a time stamp that depends on the
// inputs only (SOURCE_DATE_EPOCH, or the contents), member times clamped to
// SOURCE_DATE_EPOCH, the options refused when malformed, and inspect's
// report of a signature.
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "common/byte_reader.h"
#include "common/utf8.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "package/pe_format.h"
#include "package/pe_resources.h"
#include "package/pe_sections.h"
#include "package/uninstaller_program.h"
#include "package/version_resource.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/exe/installer_limit.h"
#include "tools/pack/zip/member_times.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/zip/zip_from_folder.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;

// A valid two-image icon file (4-bit images, all pixels colour 2).
std::string IconFile() {
    // One image as an icon holds it: a 40-byte header, 16 palette entries of 4 bytes, colour rows,
    // mask rows. The height field is doubled because it counts the mask rows too, so 32 pixels
    // give 64. At 4 bits a pixel the colours take 32 * 32 / 2 = 512 bytes, and the image 744 in
    // all; the 16-pixel one takes 296.
    auto dib = [](int size) {
        std::string d(40, '\0');
        d[0] = 40;
        d[4] = static_cast<char>(size);
        d[8] = static_cast<char>(size * 2);
        d[12] = 1;
        d[14] = 4;
        d += std::string(64, '\0');                               // palette
        d += std::string(static_cast<std::size_t>(size * size / 2), '\x22');  // colour rows
        // A mask row is one bit a pixel padded to 4 bytes: 32 pixels fill them, 16 pixels take 2
        // bytes and 2 of padding, so both sizes need size * 4.
        d += std::string(static_cast<std::size_t>(size * 4), '\0');           // mask rows
        return d;
    };
    const std::string a = dib(32), b = dib(16);
    std::string f("\0\0\1\0\2\0", 6);
    // The images follow the 6-byte header and two 16-byte entries: the first at 38, the second at
    // 38 + 744 = 782. A test below counts on these places.
    std::size_t offset = 6 + 32;
    for (const std::string* image : {&a, &b}) {
        const int size = image == &a ? 32 : 16;
        // Width, height, 16 colours, a reserved byte, then planes 1 and bit count 4 as two-byte
        // values; the length and the offset follow, low byte first.
        f += std::string{static_cast<char>(size), static_cast<char>(size), 16, 0, 1, 0, 4, 0};
        for (int i = 0; i < 4; ++i) f += static_cast<char>((image->size() >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) f += static_cast<char>((offset >> (8 * i)) & 0xFF);
        offset += image->size();
    }
    return f + a + b;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied before the change,
    // since the pointer from getenv may not survive setenv; had_ tells a variable that was empty
    // from one that was not set.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Objects nested in one test undo themselves in reverse order, so the first one made puts back
    // what the test found.
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object, as a literal does.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The tests pack the same small folder, with names outside ASCII and a subfolder, into a made-up
// stub by running the tool's command line, then read the written file back with the package
// readers.
class PackExe : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        WriteFile(Path("app/程序.exe"), "MZ program");
        WriteFile(Path("app/数据/说明.txt"), "readme");
        WriteFile(Path("icon.ico"), IconFile());
        SyntheticPe stub;
        stub.sections = 2;
        stub.sizeOfHeaders = 0x400;
        WriteFile(Path("stub.exe"), stub.Make());
        // The uninstaller program is taken from the stub's folder when packing with --uninstall,
        // so it has to be there beforehand.
        WriteUninstallerProgramBeside(Path("stub.exe"));
    }

    std::vector<std::string> Build(const std::string& output, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"build", "--name", "示例软件", "--files", Path("app").string(),
                                         "--icon", Path("icon.ico").string(), "--stub", Path("stub.exe").string(),
                                         "-o", Path(output).string()};
        // Extra options go in before the -o pair. The arguments up to the folder keep their
        // places, which lets a test swap the folder at index 4.
        args.insert(args.end() - 2, extra.begin(), extra.end());
        return args;
    }

    std::vector<Resource> ResourcesOf(const std::string& file) const {
        std::vector<Resource> resources;
        std::string error;
        // The file's bytes live only to the end of this statement. A failed read is recorded and
        // the list returned as it is, so callers check what they find.
        EXPECT_TRUE(ReadResources(ByteSpan(ReadFile(Path(file))), &resources, &error)) << error;
        return resources;
    }

    static const Resource* Find(const std::vector<Resource>& resources, std::uint16_t type) {
        // A type given by name is passed over before its number is compared. The result points
        // into the caller's list, which must outlive it.
        for (const Resource& r : resources)
            if (!r.type.IsName() && r.type.number == type) return &r;
        return nullptr;
    }

    static std::uint32_t TimeStampOf(const std::string& bytes) { return ReadTimeStamp(ByteSpan(bytes)); }
};

// The UTF-16 text of a version string, found by its key in the resource.
std::string VersionString(const Bytes& resource, const std::string& key) {
    // The resource is searched as raw bytes for the key in UTF-16, low byte first, with its
    // terminator; the terminator keeps a key from matching the start of a longer one.
    std::u16string wanted;
    Utf8ToUtf16(key, &wanted);
    Bytes needle;
    for (char16_t c : wanted) needle += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    needle += std::string(2, '\0');
    const std::size_t at = resource.find(needle);
    // A text of its own rather than an empty one, so a test can tell a missing string from an
    // empty value.
    if (at == Bytes::npos) return "<missing>";
    // The value starts at the next multiple of 4 from the start of the resource: a key ending at
    // 30 has its value at 32, one ending at 32 has it right there.
    std::size_t p = (at + needle.size() + 3) / 4 * 4;
    std::u16string value;
    for (; p + 1 < resource.size(); p += 2) {
        // Through unsigned char, or a byte of 0x80 and up would be sign-extended where char is
        // signed: 例 is 8B 4F, and the low byte 8B would turn the high byte into FF.
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(resource[p]) |
                                                 (static_cast<unsigned char>(resource[p + 1]) << 8));
        if (c == 0) break;
        value += c;
    }
    return Utf16ToUtf8(value);
}

// The installer is made in two ways, by build in one go and by embed from a raw package. Both must
// carry the same icon and package, and version details that differ only in the description and the
// file name.
TEST_F(PackExe, BuildAndEmbedWriteTheIconAndTheVersionResource) {
    const std::vector<std::string> details = {"--version", "2.5.1.7", "--publisher", "示例公司",
                                              "--copyright", "© 2026 示例公司"};
    ToolResult r = Run(Build("安装 示例.exe", details));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Solid compression is asked for because an installer's archive is solid; only then can this
    // package match, byte for byte, the one inside both installers at the end of the test.
    ASSERT_EQ(Run({"build", "--name", "示例软件", "--files", Path("app").string(), "--icon",
                   Path("icon.ico").string(), "--compression", "solid", "-o", Path("p.pkg").string()})
                  .exitCode,
              0);
    // Only embed is given a description, so build has to fall back on the name followed by 安装程序.
    std::vector<std::string> embed = {"embed", "--package", Path("p.pkg").string(), "--stub",
                                      Path("stub.exe").string(), "-o", Path("embedded.exe").string(),
                                      "--description", "示例软件的安装"};
    embed.insert(embed.end(), details.begin(), details.end());
    r = Run(embed);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    for (const char* file : {"安装 示例.exe", "embedded.exe"}) {
        SCOPED_TRACE(file);
        const std::vector<Resource> resources = ResourcesOf(file);
        const Resource* group = Find(resources, kResourceTypeIconGroup);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name.name, u"DEFAULT_ICON");
        const std::string icon = IconFile();
        int images = 0;
        for (const Resource& res : resources) {
            if (res.type.IsName() || res.type.number != kResourceTypeIcon) continue;
            ++images;
            // Image 1 starts right after the icon file's 38 bytes of header and entries. The other
            // one is last in the file, so its place is found from the end: 1078 - 296 = 782.
            const std::size_t offset = res.name.number == 1 ? 38 : icon.size() - res.data.size();
            EXPECT_EQ(res.data, icon.substr(offset, res.data.size())) << "image " << res.name.number;
        }
        // Without the count the loop would pass on a file with no images at all.
        EXPECT_EQ(images, 2);
        const Resource* version = Find(resources, kResourceTypeVersion);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->language, kVersionLanguage);
        // Three 2-byte fields and the 16 UTF-16 units of the key with its terminator make 38
        // bytes, padded to 40; the fixed block is 52 bytes long.
        const ByteSpan fixed = ByteSpan(version->data).Sub(40, 52);  // after the key "VS_VERSION_INFO"
        EXPECT_EQ(ReadU32(fixed, 0), 0xFEEF04BDu);
        EXPECT_EQ(ReadU32(fixed, 8), 0x00020005u);
        EXPECT_EQ(ReadU32(fixed, 12), 0x00010007u);
        EXPECT_EQ(VersionString(version->data, "ProductName"), "示例软件");
        EXPECT_EQ(VersionString(version->data, "FileDescription"),
                  std::string(file) == "embedded.exe" ? "示例软件的安装" : "示例软件 安装程序");
        EXPECT_EQ(VersionString(version->data, "ProductVersion"), "2.5.1.7");
        EXPECT_EQ(VersionString(version->data, "FileVersion"), "2.5.1.7");
        EXPECT_EQ(VersionString(version->data, "CompanyName"), "示例公司");
        EXPECT_EQ(VersionString(version->data, "LegalCopyright"), "© 2026 示例公司");
        // The output's own name is part of the resource, so two outputs with different names
        // differ in their bytes.
        EXPECT_EQ(VersionString(version->data, "OriginalFilename"), file);
        // The package is still where the installer looks, after the resources.
        const std::string bytes = ReadFile(Path(file));
        EXPECT_EQ(FindSectionInFile(ByteSpan(bytes), kPackageSectionName).ToBytes(), ReadFile(Path("p.pkg")));
    }
}

// --uninstall: the package carries the field with --version and
// --publisher in GBK, and the uninstaller made from the program beside the
// stub (the package's icon, the uninstaller's version details), compressed;
// embed keeps it. Without it, neither; the installer itself carries no more
// resources either way.
TEST_F(PackExe, UninstallSealsTheUninstallerWithItsVersionDetails) {
    const std::vector<std::string> details = {"--version", "2.5.1", "--publisher", "示例公司", "--copyright",
                                              "© 2026 示例公司", "--description", "示例软件的安装"};
    std::vector<std::string> on = details;
    on.push_back("--uninstall");
    ASSERT_EQ(Run(Build("built.exe", on)).exitCode, 0);
    ASSERT_EQ(Run(Build("off.exe", details)).exitCode, 0);
    // Raw packages with and without the field, each embedded with the same options. embed is given
    // no --uninstall: what it writes follows the package alone.
    for (const auto& [package, uninstall] : {std::pair{"on.pkg", true}, std::pair{"off.pkg", false}}) {
        ASSERT_EQ(Run(Build(package, uninstall ? on : details)).exitCode, 0) << package;
        std::vector<std::string> embed = {"embed", "--package", Path(package).string(), "--stub",
                                          Path("stub.exe").string(), "-o",
                                          Path(std::string("embedded-") + package + ".exe").string()};
        embed.insert(embed.end(), details.begin(), details.end());
        ASSERT_EQ(Run(embed).exitCode, 0) << package;
    }
    const struct {
        const char* file;
        bool uninstall;
    } cases[] = {{"built.exe", true}, {"embedded-on.pkg.exe", true}, {"off.exe", false},
                 {"embedded-off.pkg.exe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadFile(Path(c.file));
        // A view into bytes, which therefore has to live as long as the package and what is read
        // from it.
        const ByteSpan package = FindSectionInFile(ByteSpan(bytes), kPackageSectionName);
        const PackageFields fields = ReadPackageFields(SplitSetupPackage(package).installData);
        const UninstallSettings settings = ReadUninstallSettings(fields.uninstall);
        EXPECT_EQ(settings.enabled, c.uninstall);
        EXPECT_EQ(settings.displayVersion, c.uninstall ? "2.5.1" : "");
        // The option came in UTF-8, but the field holds GBK, so the expected text is converted.
        EXPECT_EQ(settings.publisher, c.uninstall ? Gbk("示例公司") : "");
        EXPECT_EQ(fields.uninstaller.empty(), !c.uninstall);
        // The installer's own version resource is the same either way.
        const std::vector<Resource> resources = ResourcesOf(c.file);
        // The uninstaller travels in the package, not as a data resource of the installer.
        for (const Resource& r : resources) EXPECT_TRUE(r.type.IsName() || r.type.number != kResourceTypeData);
        const Resource* version = Find(resources, kResourceTypeVersion);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(VersionString(version->data, "FileDescription"), "示例软件的安装");
        EXPECT_EQ(VersionString(version->data, "OriginalFilename"), c.file);
        if (!c.uninstall) continue;

        const std::string image = pack::DecompressUninstaller(fields.uninstaller);
        EXPECT_TRUE(IsUninstallerProgram(ByteSpan(image)));
        std::vector<Resource> own;
        std::string error;
        ASSERT_TRUE(ReadResources(ByteSpan(image), &own, &error)) << error;
        const Resource* uninstaller = Find(own, kResourceTypeVersion);
        ASSERT_NE(uninstaller, nullptr);
        EXPECT_EQ(uninstaller->language, kVersionLanguage);
        const ByteSpan fixed = ByteSpan(uninstaller->data).Sub(40, 52);  // after the key "VS_VERSION_INFO"
        EXPECT_EQ(ReadU32(fixed, 0), 0xFEEF04BDu);
        EXPECT_EQ(ReadU32(fixed, 8), 0x00020005u);   // 2.5
        // The fourth part, not given, counts as 0 in the numbers, while the strings below keep
        // 2.5.1 as typed.
        EXPECT_EQ(ReadU32(fixed, 12), 0x00010000u);  // .1.0
        // The description and the file name are the uninstaller's own: neither the --description
        // given for the installer nor an output name shows up here.
        const std::pair<const char*, const char*> strings[] = {
            {"ProductName", "示例软件"},        {"FileDescription", "示例软件 卸载程序"},
            {"OriginalFilename", "卸载.exe"},  {"ProductVersion", "2.5.1"},
            {"FileVersion", "2.5.1"},          {"CompanyName", "示例公司"},
            {"LegalCopyright", "© 2026 示例公司"},
        };
        for (const auto& [key, value] : strings) EXPECT_EQ(VersionString(uninstaller->data, key), value) << key;
        EXPECT_NE(Find(own, kResourceTypeIconGroup), nullptr) << "the package's icon";
    }

    // The line breaks at both ends pin the whole line, so nothing more may stand on it. The
    // publisher is shown in UTF-8 again.
    const std::string expected = "\nuninstall: on, displayVersion \"2.5.1\", publisher \"示例公司\"\n";
    for (const char* file : {"built.exe", "on.pkg"}) {
        const ToolResult plain = Run({"inspect", Path(file).string()});
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_NE(plain.out.find(expected), std::string::npos) << plain.out;
        EXPECT_NE(plain.out.find("(unsigned)"), std::string::npos) << plain.out;
        const Json json = Json::parse(Run({"inspect", "--json", Path(file).string()}).out);
        EXPECT_EQ(json["uninstall"], (Json{{"enabled", true}, {"displayVersion", "2.5.1"}, {"publisher", "示例公司"}}))
            << file;
        EXPECT_EQ(json["uninstaller"]["signed"], false) << file;
        EXPECT_GT(json["uninstaller"]["size"].get<int>(), 0) << file;
    }
    EXPECT_NE(Run({"inspect", Path("off.exe").string()}).out.find("\nuninstall: off\n"), std::string::npos);
}

// The uninstaller made when packing is the same bytes for the same inputs;
// signed by hand, it is taken back only as that same image; the uninstaller
// program must be the real one.
TEST_F(PackExe, TheUninstallerIsReproducibleAndTakenBackOnlySigned) {
    std::vector<std::string> common = {"--uninstall", "--version", "2.5.1"};
    std::vector<std::string> exportArgs = {"uninstaller", "--name", "示例软件", "--icon", Path("icon.ico").string(),
                                           "--stub", Path("stub.exe").string(), "--version", "2.5.1"};
    // The two runs differ only in the output name. Their equal bytes show that it does not enter
    // the image, whose file name text is 卸载.exe.
    std::vector<std::string> first = exportArgs, second = exportArgs;
    first.insert(first.end(), {"-o", Path("u1.exe").string()});
    second.insert(second.end(), {"-o", Path("u2.exe").string()});
    ASSERT_EQ(Run(first).exitCode, 0);
    ASSERT_EQ(Run(second).exitCode, 0);
    const std::string made = ReadFile(Path("u1.exe"));
    EXPECT_EQ(made, ReadFile(Path("u2.exe")));

    // Signed: a certificate table at the end, the header's entry pointing
    // at it, the checksum changed, as signing tools leave an image.
    std::string signedImage = made;
    const std::uint32_t offset = static_cast<std::uint32_t>(signedImage.size());
    // The table is plain filler, so the packer must not depend on what it holds.
    signedImage += std::string(0x80, '\x5a');
    pe::PeHeaders h;
    std::string why;
    ASSERT_TRUE(pe::ParseHeaders(ByteSpan(signedImage), &h, &why)) << why;
    const auto set32 = [&signedImage](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) signedImage[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // A directory entry is two 32-bit values, address then size, 8 bytes in all. For the
    // certificate table the address is an offset in the file, not a virtual address, so the
    // image's old length fits as it is.
    set32(h.dataDirectory + 8 * kCertificateDirectory, offset);
    set32(h.dataDirectory + 8 * kCertificateDirectory + 4, 0x80);
    // A changed checksum must not make the image count as another one.
    set32(h.checkSumOffset, 0x12345);
    WriteFile(Path("u-signed.exe"), signedImage);
    // One flipped bit in the last byte and no certificate table: a change to the image itself,
    // which a signature does not explain.
    std::string other = made;
    other[other.size() - 1] ^= 0x01;
    WriteFile(Path("u-other.exe"), other);

    std::vector<std::string> taken = common;
    taken.insert(taken.end(), {"--uninstaller-file", Path("u-signed.exe").string()});
    ASSERT_EQ(Run(Build("taken.exe", taken)).exitCode, 0);
    const std::string bytes = ReadFile(Path("taken.exe"));
    const PackageFields fields =
        ReadPackageFields(SplitSetupPackage(FindSectionInFile(ByteSpan(bytes), kPackageSectionName)).installData);
    // The signed image is packed whole, with its table and checksum, not the unsigned one.
    EXPECT_EQ(pack::DecompressUninstaller(fields.uninstaller), signedImage);
    // The opening bracket matters: "(unsigned)" does not contain "(signed)".
    EXPECT_NE(Run({"inspect", Path("taken.exe").string()}).out.find("(signed)"), std::string::npos);

    std::vector<std::string> refused = common;
    refused.insert(refused.end(), {"--uninstaller-file", Path("u-other.exe").string()});
    const ToolResult another = Run(Build("refused.exe", refused));
    EXPECT_EQ(another.exitCode, 2);
    EXPECT_NE(another.err.find("not this package's uninstaller apart from a signature"), std::string::npos)
        << another.err;
    EXPECT_FALSE(fs::exists(Path("refused.exe")));

    // Done last, as it overwrites the real program that the builds above need.
    WriteFile(Path("zipsetup-uninstaller.exe"), SyntheticPe().Make());  // not the program
    const ToolResult wrong = Run(Build("wrong.exe", common));
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("not the uninstaller program"), std::string::npos) << wrong.err;
}

// A publisher is held against GBK and the field's tags only with --uninstall, since only then does
// it go into the package. The last row gives the same publisher without the option, and it passes.
TEST_F(PackExe, UninstallRefusesTextsItCannotCarryAndWarnsWithoutAVersion) {
    const struct {
        const char* label;
        std::vector<std::string> extra;
        int exitCode;
        // Text that stderr must hold; an empty one means that stderr must not mention uninstall at
        // all.
        const char* err;
    } cases[] = {
        {"a publisher GBK cannot hold", {"--uninstall", "--version", "1.0.0", "--publisher", "示例😀"}, 2,
         "--publisher \"示例😀\""},
        {"a publisher holding a tag of the field",
         {"--uninstall", "--version", "1.0.0", "--publisher", "A</发布者>B"}, 2,
         "--publisher \"A</发布者>B\": with --uninstall it may not hold a tag"},
        {"a malformed version, in a raw package too", {"--uninstall", "--version", "1.0"}, 2, "--version \"1.0\""},
        {"no version", {"--uninstall", "--publisher", "示例公司"}, 0,
         "warning: --uninstall without --version: the uninstall entry will show no version"},
        {"the same publisher without --uninstall", {"--version", "1.0.0", "--publisher", "示例😀"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* output : {"u.exe", "u.pkg"}) {
            // Refusals are tried for an installer and for a raw package, the accepted cases for an
            // installer only.
            if (c.exitCode == 0 && std::string(output) == "u.pkg") continue;
            // The file's existence is checked afterwards, so one left by an earlier case has to go
            // first.
            fs::remove(Path(output));
            const ToolResult r = Run(Build(output, c.extra));
            EXPECT_EQ(r.exitCode, c.exitCode) << output << ": " << r.err;
            if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << output << ": " << r.err;
            else EXPECT_EQ(r.err.find("uninstall"), std::string::npos) << output << ": " << r.err;
            EXPECT_EQ(fs::exists(Path(output)), c.exitCode == 0) << output;
        }
    }
}

TEST_F(PackExe, WithoutAnUsableIconTheStubsIconStaysAndTheReportSaysSo) {
    // The stub's own icon resources, as the packer must keep them.
    std::vector<Resource> stubResources = {
        Resource{ResourceId::Number(kResourceTypeIcon), ResourceId::Number(1), 1033, 0, "stub image"},
        Resource{ResourceId::Number(kResourceTypeIconGroup), ResourceId::Named(u"DEFAULT_ICON"), 1033, 0, "group"},
        Resource{ResourceId::Number(24), ResourceId::Number(1), 1033, 0, "<manifest/>"},
    };
    Bytes stub;
    std::string error;
    ASSERT_TRUE(ReplaceResources(ReadFile(Path("stub.exe")), stubResources, &stub, &error)) << error;
    WriteFile(Path("stub.exe"), stub);
    // build refuses an --icon that is no icon; a package made elsewhere may
    // still hold one, and embed takes it as it is.
    PackageContents contents;
    contents.fields[static_cast<int>(PackageField::SoftwareName)] = "\xc8\xed\xbc\xfe";  // 软件
    contents.fields[static_cast<int>(PackageField::Icon)] = "not an icon";
    WriteFile(Path("bad-icon.pkg"), AssembleSetupPackage(contents, BuiltInIntegritySalt()));
    // Entries over one image would be as many copies of it.
    contents.fields[static_cast<int>(PackageField::Icon)] = IconFileWithEntries(3, true);
    WriteFile(Path("shared-icon.pkg"), AssembleSetupPackage(contents, BuiltInIntegritySalt()));
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char* note;
    } cases[] = {
        {"no --icon",
         {"build", "--name", "软件", "--files", Path("app").string(), "--stub", Path("stub.exe").string(), "-o",
          Path("s.exe").string()},
         "no icon in the package"},
        {"not an icon file",
         {"embed", "--package", Path("bad-icon.pkg").string(), "--stub", Path("stub.exe").string(), "-o",
          Path("s.exe").string()},
         "not an icon file"},
        {"an icon file whose images share bytes",
         {"embed", "--package", Path("shared-icon.pkg").string(), "--stub", Path("stub.exe").string(), "-o",
          Path("s.exe").string()},
         "images 1 and 2 share bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolResult r = Run(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The note is on standard output and the exit code is 0: an icon that cannot be used is
        // reported, not refused.
        EXPECT_NE(r.out.find(c.note), std::string::npos) << r.out;
        const std::vector<Resource> resources = ResourcesOf("s.exe");
        // The stub's three resources and the version resource, nothing else; a package icon would
        // have raised the count.
        ASSERT_EQ(resources.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Matched by type and data, so the packer is free to order them differently.
            bool kept = false;
            for (const Resource& res : resources)
                kept = kept || (res.type == stubResources[i].type && res.data == stubResources[i].data);
            EXPECT_TRUE(kept) << stubResources[i].data;
        }
        const Resource* version = Find(resources, kResourceTypeVersion);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(VersionString(version->data, "ProductName"), "软件");
        EXPECT_EQ(VersionString(version->data, "ProductVersion"), "<missing>") << "no --version, no version text";
    }
}

TEST_F(PackExe, SameInputsGiveTheSameBytesAndTheTimeStampFollowsTheContentOrTheEpoch) {
    // Unset for this half, whatever the environment of the test run says, so that the stamp comes
    // from the contents.
    ScopedEnv noEpoch("SOURCE_DATE_EPOCH", nullptr);
    // Folders are entries too, so each path gets a fixed time; without this the member times would
    // depend on when the test ran.
    for (const auto& p : fs::recursive_directory_iterator(Path("app"))) SetModificationTime(p.path(), 1700000000);
    ASSERT_EQ(Run(Build("a.exe")).exitCode, 0);
    ASSERT_EQ(Run(Build("b.exe", {"--publisher", "x"})).exitCode, 0);
    ASSERT_EQ(Run(Build("a2.exe")).exitCode, 0);
    const std::string a = ReadFile(Path("a.exe")), b = ReadFile(Path("b.exe")), a2 = ReadFile(Path("a2.exe"));
    // The output's name is in the version resource: compare a.exe made twice.
    EXPECT_EQ(ReadFile(Path("a.exe")).size(), a2.size());
    // Built again under the same name; a holds the bytes from the first time.
    ASSERT_EQ(Run(Build("a.exe")).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("a.exe")), a) << "same inputs, same bytes";
    EXPECT_NE(TimeStampOf(a), TimeStampOf(b)) << "the time stamp follows the contents";
    EXPECT_NE(TimeStampOf(a), 0u);
    // The top bit stays clear, so the stamp also fits a signed 32-bit time.
    EXPECT_LT(TimeStampOf(a), 0x80000000u);

    // Under SOURCE_DATE_EPOCH: the header says that time, and member times
    // later than it are clamped, so two copies of the tree with different
    // times give the same installer.
    ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");
    // Both trees are later than the epoch of 1600000000, by different amounts; clamping has to
    // bring them to the same time.
    for (const auto& p : fs::recursive_directory_iterator(Path("app"))) SetModificationTime(p.path(), 1700000000);
    fs::create_directories(Path("copy"));
    fs::copy(Path("app"), Path("copy/app"), fs::copy_options::recursive);
    for (const auto& p : fs::recursive_directory_iterator(Path("copy/app"))) SetModificationTime(p.path(), 1800000000);
    std::vector<std::string> fromCopy = Build("c.exe");
    // Index 4 is the value of --files. The output name stays c.exe for both, since it goes into
    // the version resource.
    fromCopy[4] = Path("copy/app").string();
    ASSERT_EQ(Run(Build("c.exe")).exitCode, 0);
    const std::string c1 = ReadFile(Path("c.exe"));
    ASSERT_EQ(Run(fromCopy).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("c.exe")), c1);
    EXPECT_EQ(TimeStampOf(c1), 1600000000u);
    // Member times are clamped; earlier ones stay.
    const std::string package = FindSectionInFile(ByteSpan(c1), kPackageSectionName).ToBytes();
    const std::string archive =
        FindPackageField(SplitSetupPackage(ByteSpan(package)).installData, PackageField::Archive).ToBytes();
    // An installer's archive is solid: its members are read from the decompressed stream.
    for (const ArchiveEntry& e : ReadArchive(pack::DecompressSolid(archive, "c.exe"), dir_)) {
        // 0x512D is the date, 40 years after 1980, month 9, day 13; 0x6354 is the time, 12 hours,
        // 26 minutes and 20 units of 2 seconds.
        EXPECT_EQ(e.dosDate, 0x512D6354ul) << e.name << ": 2020-09-13 12:26:40 UTC";
    }
    // Earlier than the epoch, so these times must come through unchanged.
    for (const auto& p : fs::recursive_directory_iterator(Path("app"))) SetModificationTime(p.path(), 1500000000);
    ASSERT_EQ(Run(Build("d.exe")).exitCode, 0);
    const std::string d = ReadFile(Path("d.exe"));
    const std::string dArchive = FindPackageField(
        SplitSetupPackage(FindSectionInFile(ByteSpan(d), kPackageSectionName)).installData, PackageField::Archive)
                                     .ToBytes();
    for (const ArchiveEntry& e : ReadArchive(pack::DecompressSolid(dArchive, "d.exe"), dir_))
        EXPECT_EQ(e.dosDate, 0x4AEE1500ul) << e.name << ": 2017-07-14 02:40:00 UTC, earlier than the epoch";
}

std::string Le32(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
std::string Le64(std::uint64_t v) { return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32)); }
// A FILETIME counts steps of 100 nanoseconds from 1601. The constant is the start of Unix time in
// that count, so 1600000000 gives 132444736000000000.
std::uint64_t FileTime(std::int64_t unix) { return 116444736000000000ull + static_cast<std::uint64_t>(unix) * 10000000ull; }

TEST(MemberTimes, EveryTimeLaterThanTheEpochIsClampedAndEarlierOnesStay) {
    constexpr std::int64_t kEpoch = 1600000000, kLater = 1700000000, kEarlier = 1500000000;
    // Local "UT" with modification, access and creation times; central
    // "UT" with the first only; an NTFS block with its three FILETIMEs; an
    // unknown block that holds a "time" to leave alone.
    const std::string localUt = std::string("UT\x0D\x00\x07", 5) + Le32(kLater) + Le32(kEarlier) + Le32(kLater);
    // The length bounds the reading, not the flags: here 5 is the flag byte and one time although
    // the flags still name three, while the 13 above is the flag byte and all three.
    const std::string centralUt = std::string("UT\x05\x00\x07", 5) + Le32(kLater);
    // Length 32 is 4 reserved bytes, a 4-byte tag header and 24 bytes for three 8-byte times.
    const std::string ntfs = std::string("\x0A\x00\x20\x00", 4) + Le32(0) + std::string("\x01\x00\x18\x00", 4) +
                             Le64(FileTime(kLater)) + Le64(FileTime(kEarlier)) + Le64(FileTime(kLater));
    // The value would be clamped if it were taken for a time; under an unknown id it has to stay.
    const std::string other = std::string("\x99\x99\x04\x00", 4) + Le32(kLater);
    std::vector<pack::ZipMember> members(2);
    members[0].dosDateTime = pack::DosDateTimeFromUnix(kLater);
    members[0].localExtra = localUt + ntfs + other;
    members[0].centralExtra = centralUt + other;
    members[1].dosDateTime = pack::DosDateTimeFromUnix(kEarlier);
    members[1].localExtra = std::string("UT\x05\x00\x01", 5) + Le32(kEarlier);

    pack::ClampMemberTimes(kEpoch, &members);
    EXPECT_EQ(members[0].dosDateTime, pack::DosDateTimeFromUnix(kEpoch));
    // Times are replaced in place: the blocks keep their headers, lengths and order, and only the
    // later values change.
    EXPECT_EQ(members[0].localExtra,
              std::string("UT\x0D\x00\x07", 5) + Le32(kEpoch) + Le32(kEarlier) + Le32(kEpoch) +
                  std::string("\x0A\x00\x20\x00", 4) + Le32(0) + std::string("\x01\x00\x18\x00", 4) +
                  Le64(FileTime(kEpoch)) + Le64(FileTime(kEarlier)) + Le64(FileTime(kEpoch)) + other);
    EXPECT_EQ(members[0].centralExtra, std::string("UT\x05\x00\x07", 5) + Le32(kEpoch) + other);
    EXPECT_EQ(members[1].dosDateTime, pack::DosDateTimeFromUnix(kEarlier));
    EXPECT_EQ(members[1].localExtra, std::string("UT\x05\x00\x01", 5) + Le32(kEarlier));
}

TEST_F(PackExe, MalformedOptionsAndEpochAreRefusedNamingThem) {
    const struct {
        const char* label;
        std::vector<std::string> extra;
        const char* epoch;
        const char* message;
    } cases[] = {
        {"two-part version", {"--version", "1.2"}, nullptr, "--version \"1.2\""},
        {"version part too large", {"--version", "1.2.70000"}, nullptr, "0 to 65535"},
        {"version with a suffix", {"--version", "1.2.3-beta"}, nullptr, "--version"},
        {"publisher not UTF-8", {"--publisher", "\xB0\xA1"}, nullptr, "--publisher: not UTF-8"},
        {"copyright too long", {"--copyright", std::string(5000, 'c')}, nullptr, "--copyright: 5000 characters"},
        {"epoch with letters", {}, "yesterday", "SOURCE_DATE_EPOCH \"yesterday\""},
        {"negative epoch", {}, "-5", "SOURCE_DATE_EPOCH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv epoch("SOURCE_DATE_EPOCH", c.epoch);
        const ToolResult r = Run(Build("bad.exe", c.extra));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("bad.exe")));
    }
}

TEST(InstallerLimit, APackageOneByteAboveTheLimitIsRefusedNamingTheLimitAndWhy) {
    const std::uint64_t limitMB = pack::kMaxInstallerPackageMB;
    const std::uint64_t limit = pack::kMaxInstallerPackageBytes;
    // The limit itself is still allowed, and MessageOf gives "(no error)" when nothing is thrown.
    EXPECT_EQ(MessageOf([&] { pack::CheckInstallerPackageSize(limit, "--files app"); }), "(no error)");
    // Rounded down, the message would call a package of exactly the allowed megabytes too large.
    const std::string message = MessageOf([&] { pack::CheckInstallerPackageSize(limit + 1, "--files app"); });
    // Rounded up: one byte more reads as one megabyte more.
    EXPECT_EQ(message.rfind("--files app: the package of " + std::to_string(limitMB + 1) +
                                " MB is too large for an installer: at most " + std::to_string(limitMB) +
                                " MB, since Windows maps",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("32-bit"), std::string::npos) << message;
}

TEST_F(PackExe, EmbedRefusesAPackageAboveTheInstallerLimitBeforeReadingIt) {
    // A sparse file: its size is what is checked, none of its bytes are read.
    const std::uint64_t sizes[] = {pack::kMaxInstallerPackageBytes + 1, std::uint64_t{3} << 30};
    // The second size, 3221225472, does not fit a signed 32-bit number; cut to one, it would turn
    // negative and look smaller than the limit.
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        WriteFile(Path("huge.pkg"), "");
        fs::resize_file(Path("huge.pkg"), size);
        const ToolResult r = Run({"embed", "--package", Path("huge.pkg").string(), "--stub",
                                  Path("stub.exe").string(), "-o", Path("huge.exe").string()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("--package " + Path("huge.pkg").string() + ": the package of "),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("too large for an installer: at most " + std::to_string(pack::kMaxInstallerPackageMB) +
                             " MB"),
                  std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("huge.exe")));
    }
}

TEST_F(PackExe, InspectReportsACertificateTable) {
    ASSERT_EQ(Run(Build("setup.exe")).exitCode, 0);
    // A certificate table appended the way a signing tool appends it.
    std::string bytes = ReadFile(Path("setup.exe"));
    // The 8-byte header holds the length 16 in its first four bytes, header included, then
    // revision and type; 8 bytes of content follow. The explicit count 8 keeps the zero bytes in
    // the literal.
    const std::string certificate = std::string("\x10\x00\x00\x00\x00\x02\x02\x00", 8) + "PKCS#7!!";
    const std::uint32_t offset = static_cast<std::uint32_t>(bytes.size());
    bytes += certificate;
    // Fatal, since without the entry the appended bytes would be mere trailing data and inspect
    // would have no signature to report.
    ASSERT_TRUE(WriteDataDirectory(&bytes, kCertificateDirectory,
                                   DataDirectoryEntry{offset, static_cast<std::uint32_t>(certificate.size())}));
    WriteFile(Path("signed.exe"), bytes);

    ToolResult r = Run({"inspect", "--json", Path("signed.exe").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json json = Json::parse(r.out);
    // The table goes after the package section and leaves it as it was, so the package inside is
    // still valid.
    EXPECT_EQ(json["valid"], true);
    EXPECT_EQ(json["signed"], true);
    EXPECT_EQ(json["certificateTable"]["offset"], offset);
    EXPECT_EQ(json["certificateTable"]["size"], 16);
    r = Run({"inspect", Path("signed.exe").string()});
    EXPECT_NE(r.out.find("signature: signed, certificate table of 16 bytes at file offset " + std::to_string(offset)),
              std::string::npos)
        << r.out;
    r = Run({"inspect", Path("setup.exe").string()});
    EXPECT_NE(r.out.find("signature: none"), std::string::npos) << r.out;
    // Packing onto the signed file is refused: the signature would break.
    const std::vector<std::string> onSigned = {"build", "--name", "x", "--files", Path("app").string(), "--stub",
                                               Path("signed.exe").string(), "-o", Path("again.exe").string()};
    r = Run(onSigned);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("signed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zipsetup::testing
