// The packer's checks for today's Windows: arch and app-id as given, the run
// program's machine, installed paths past the old limit.
#include <gtest/gtest.h>

#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/zip/platform_checks.h"
#include "tools/pack/zip/zip_compress.h"

namespace zipsetup::testing {
namespace {

using pack::ZipMember;

// A trailing slash makes the member a folder. The name is taken as bytes without conversion, so
// callers pass ASCII or GBK. With deflate set the data goes through the packer's own compression,
// which fills in method and sizes; otherwise it is stored as it is.
ZipMember Member(const std::string& name, const std::string& data = "", bool deflate = false) {
    ZipMember member;
    member.name = name;
    member.isDirectory = !name.empty() && name.back() == '/';
    if (deflate) {
        pack::CompressMemberData(ByteSpan(data), &member);
    } else {
        member.data = data;
        member.uncompressedSize = data.size();
    }
    return member;
}

std::string Program(std::uint16_t machine) {
    SyntheticPe pe;
    pe.pe32Plus = machine != 0x14C;
    std::string image = pe.Make();
    // The machine type is a 16-bit little-endian number right after the four signature bytes of
    // the PE header, so it is patched low byte first.
    image[SyntheticPe::kPeOffset + 4] = static_cast<char>(machine & 0xFF);
    image[SyntheticPe::kPeOffset + 5] = static_cast<char>(machine >> 8);
    return image;
}

TEST(PackPlatform, AppIdTakesOnlyWhatWindowsTakes) {
    for (const char* id : {"", "Contoso.Demo", "公司.软件"}) EXPECT_EQ(MessageOf([&] { pack::CheckAppIdOption(id); }), "(no error)");
    EXPECT_NE(MessageOf([] { pack::CheckAppIdOption("Contoso Demo"); }).find("no space"), std::string::npos);
    // 129 characters are one past the limit.
    EXPECT_NE(MessageOf([] { pack::CheckAppIdOption(std::string(129, 'a')); }).find("at most 128"), std::string::npos);
}

// The run program's machine type, stored or deflated, against the setting.
TEST(PackPlatform, ARunProgramBuiltForAnotherMachineIsWarnedAbout) {
    struct Case {
        const char* arch;
        std::uint16_t machine;
        bool deflate;
        bool warned;
    };
    // An empty setting behaves like a 32-bit one here: an x86 program brings no warning. The
    // deflated cases make sure the program is unpacked before its header is read.
    const Case cases[] = {
        {"", 0x14C, false, false},  {"x86", 0x8664, true, true}, {"x64", 0x8664, true, false},
        {"x64", 0x14C, false, true}, {"arm64", 0xAA64, true, false}, {"arm64", 0x8664, false, true},
    };
    for (const Case& c : cases) {
        const std::vector<ZipMember> members = {Member("App/"), Member("App/app.exe", Program(c.machine), c.deflate)};
        // The command has a backslash and an argument, while the member is named with a slash.
        // Both must be dealt with before the program is found among the members.
        const std::string warning = pack::RunProgramMachineWarning(c.arch, "App\\app.exe --x", members);
        EXPECT_EQ(!warning.empty(), c.warned) << c.arch << " " << c.machine << ": " << warning;
    }
    EXPECT_EQ(pack::ProgramMachine(Program(0xAA64)), "arm64");
    // A machine type without a known name is shown as four hex digits, and data that is no program
    // gives an empty text.
    EXPECT_EQ(pack::ProgramMachine(Program(0x01C4)), "0x01C4");
    EXPECT_EQ(pack::ProgramMachine("not a program"), "");
}

// Under C:\Program Files (x86)\ (23 characters) a member of 236 characters
// makes 259; one more is past the limit. A GBK character counts once.
TEST(PackPlatform, InstalledPathsPastTheOldLimitAreWarnedAboutOrRefused) {
    const Text proposal = pack::DefaultProposal("", false);
    EXPECT_EQ(proposal, "C:\\Program Files (x86)");
    EXPECT_EQ(pack::DefaultProposal("arm64", false), "C:\\Program Files");
    // 4 characters for the folder and 232 for the name make 236; with the 23 in front that is 259,
    // the last length without a warning. One more letter gives the 260 in the message below.
    const std::string atLimit = "App/" + std::string(232, 'a');
    EXPECT_EQ(pack::LongPathWarning(proposal, {Member("App/"), Member(atLimit)}), "");
    const std::string warning = pack::LongPathWarning(proposal, {Member("App/"), Member(atLimit + "a")});
    EXPECT_NE(warning.find("App\\" + std::string(233, 'a') + ": installed under C:\\Program Files (x86) its path has 260"),
              std::string::npos)
        << warning;
    EXPECT_EQ(pack::WindowsPathLength("\xc8\xed\xbc\xfe"), 2u);  // 软件

    // 4 + 240 + 4 is 248 characters, and 271 with the folder in front. A path that has to be
    // started is refused at that length, where other members get a warning.
    const std::vector<ZipMember> members = {Member("App/"), Member("App/" + std::string(240, 'p') + ".exe")};
    const std::string run = "App\\" + std::string(240, 'p') + ".exe";
    EXPECT_NE(MessageOf([&] { pack::CheckStartablePaths(proposal, run, "", members); }).find("--run"), std::string::npos);
    // The part of the shortcut before the first bar is the program's path, and the error names the
    // option it came from.
    EXPECT_NE(MessageOf([&] { pack::CheckStartablePaths(proposal, "", run + "|Name|", members); }).find("--shortcut"),
              std::string::npos);
    // The long member is still in the list, but nothing starts it, so it does not cause a refusal.
    EXPECT_EQ(MessageOf([&] { pack::CheckStartablePaths(proposal, "App\\short.exe", "", members); }), "(no error)");
}

}  // namespace
}  // namespace zipsetup::testing
