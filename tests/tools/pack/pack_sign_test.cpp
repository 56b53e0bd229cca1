// --sign-command checked: what the command gives back must be the image the
// packer gave it with a certificate table appended, nothing else, for the
// uninstaller and the installer alike; anything else stops the build with
// exit 2 and nothing under the output's name.
#include <fstream>

#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/exe/signed_image.h"

namespace zipsetup::testing {
namespace {

// A stand-in signing tool: appends an 8-byte-aligned certificate table and
// points the header's entry at it, as real tools do.
constexpr char kSigner[] = R"(import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', data, 0x3C)[0]
magic = struct.unpack_from('<H', data, pe + 24)[0]
entry = pe + 24 + (112 if magic == 0x20B else 96) + 4 * 8
while len(data) % 8:
    data.append(0)
certificate = struct.pack('<IHH', 16, 0x200, 2) + b'signatur'
struct.pack_into('<II', data, entry, len(data), len(certificate))
data += certificate
open(sys.argv[2], 'wb').write(data)
)";

class PackSign : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        SyntheticPe stub;
        stub.sections = 3;
        WriteFile(Path("stub.exe"), stub.Make());
        WriteUninstallerProgramBeside(Path("stub.exe"));
        WriteFile(Path("app/program.exe"), "program");
        std::ofstream(Path("signer.py")) << kSigner;
    }
    ToolResult Pack(const std::string& signCommand) const {
        return Run({"build", "--uninstall", "--name", "Foo", "--folder", Path("app").string(), "--version", "1.0.0",
                    "--publisher", "ACME", "--stub", Path("stub.exe").string(), "--sign-command", signCommand, "-o",
                    Path("setup.exe").string()});
    }
};

TEST_F(PackSign, ASignCommandThatDoesMoreOrLessThanSignIsRefused) {
    const std::string signer = "python3 '" + Path("signer.py").string() + "'";
    const struct {
        const char* what;
        std::string command;
        const char* said;
        const char* shown;  // of the command as it ran
    } cases[] = {
        {"cut short", "head -c 100 {in} > {out}", "beyond adding a signature", "head -c 100"},
        {"in place, signing nothing", "true {file}", "without a signature", "true '"},
        {"a copy, unsigned", "cp {in} {out}", "without a signature", "cp '"},
        {"another image", ": {in}; printf 'MZ another program' > {out}", "beyond adding a signature", "printf"},
    };
    for (const auto& c : cases) {
        const ToolResult result = Pack(c.command);
        EXPECT_EQ(result.exitCode, 2) << c.what << result.err;
        EXPECT_NE(result.err.find("--sign-command"), std::string::npos) << c.what << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << c.what << result.err;
        EXPECT_NE(result.err.find(c.shown), std::string::npos) << c.what << result.err;
        EXPECT_FALSE(fs::exists(Path("setup.exe"))) << c.what;
    }
    // A real signature (a table appended) goes through, on both programs.
    const ToolResult signedBuild = Pack(signer + " {in} {out}");
    ASSERT_EQ(signedBuild.exitCode, 0) << signedBuild.err;
    const Bytes installer = ReadFile(Path("setup.exe"));
    EXPECT_TRUE(pack::HasAppendedCertificateTable(ByteSpan(installer)));
}

}  // namespace
}  // namespace zipsetup::testing
