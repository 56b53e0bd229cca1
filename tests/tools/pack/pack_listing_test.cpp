// What the packer tells package managers and stores about a finished
// installer: the Store's requirements, the winget manifests and the exit
// codes' responses, from the installer's facts. (The manifests read back by
// an independent validator: tests/tools/pack/publish/check_publish.py.)
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/run_outcome.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/publish/installer_facts.h"
#include "tools/pack/publish/outcome_responses.h"
#include "tools/pack/publish/store_check.h"
#include "tools/pack/publish/winget_manifests.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/support/sha256.h"

namespace zipsetup::pack {
namespace {

// A signed machine-wide i686 installer with an entry, a signed uninstaller
// and two signed programs.
InstallerFacts ReadyFacts() {
    // The baseline that the tests copy and alter. It must meet each requirement that facts can
    // settle, or the rows that expect a single failure would report others too.
    InstallerFacts f;
    // 64 characters, the length of a SHA-256 in hex. Each digest has its own letter, so a manifest
    // that puts one in the wrong place is noticed.
    f.sha256 = std::string(64, 'A');
    f.hasSignature = true;
    f.machine = kMachineI386;
    f.packageAccepted = true;
    f.name = "演示软件";
    f.displayVersion = "1.2.3";
    f.publisher = "演示软件公司";
    f.uninstallEntry = true;
    f.uninstallerCarried = f.uninstallerHasSignature = true;
    f.uninstallerSha256 = std::string(64, 'B');
    f.runProgram = "演示软件\\demo-app.exe";
    f.runProgramSha256 = std::string(64, 'C');
    // The tests rely on this order: the unsigned-DLL row changes peFiles[1] and expects helper.dll
    // in the reason.
    f.peFiles = {{"演示软件\\demo-app.exe", true}, {"演示软件\\lib\\helper.dll", true}};
    // The Start menu requirement depends on this flag as well as on startMenu; clearing either one
    // fails it.
    f.desktopShortcut = true;
    f.startMenu = true;
    return f;
}

// Indexes the check's rows by key. emplace keeps the first row if a key comes twice.
std::map<std::string, StoreRequirement> ByKey(const InstallerFacts& f) {
    std::map<std::string, StoreRequirement> rows;
    for (const StoreRequirement& r : CheckStoreRequirements(f)) rows.emplace(r.key, r);
    return rows;
}

// Reduces a check to the keys with one status, so a test can compare the whole set and notice an
// unexpected key as well as a missing one.
std::set<std::string> KeysWith(const InstallerFacts& f, CheckStatus status) {
    std::set<std::string> keys;
    for (const auto& [key, r] : ByKey(f))
        if (r.status == status) keys.insert(key);
    return keys;
}

TEST(StoreCheck, EachRequirementPassesFailsOrCannotBeToldFromTheFacts) {
    EXPECT_EQ(KeysWith(ReadyFacts(), CheckStatus::kFail), std::set<std::string>{}) << "ready";
    // The facts say that a signature is there, not who vouches for its certificate, so even the
    // ready installer leaves this one open.
    EXPECT_EQ(KeysWith(ReadyFacts(), CheckStatus::kCannotTell), std::set<std::string>{"trusted-certificate"});

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // copy it is given.
        void (*change)(InstallerFacts*);
        const char* failing;   // the requirement that fails
        const char* inReason;  // what its reason names
    };
    // Each row spoils one fact and names the one requirement that must fail. The reason has to
    // point to the remedy or the culprit, such as the option to add, or "1 of 2 PE files" with the
    // path of the unsigned one.
    const Case cases[] = {
        {"an unsigned installer", [](InstallerFacts* f) { f->hasSignature = false; }, "signed-installer",
         "--sign-command"},
        {"an unsigned uninstaller", [](InstallerFacts* f) { f->uninstallerHasSignature = false; },
         "signed-uninstaller", "卸载.exe"},
        {"one unsigned DLL", [](InstallerFacts* f) { f->peFiles[1].hasSignature = false; }, "signed-payload",
         "1 of 2 PE files are unsigned: 演示软件\\lib\\helper.dll"},
        {"no entry", [](InstallerFacts* f) { f->uninstallEntry = false; }, "apps-and-features-entry",
         "--uninstall"},
        {"an entry without a publisher", [](InstallerFacts* f) { f->publisher.clear(); },
         "apps-and-features-entry", "--publisher"},
        {"a package the installer refuses", [](InstallerFacts* f) { f->packageAccepted = false; }, "package",
         "refuse"},
        {"no Start menu entry", [](InstallerFacts* f) { f->startMenu = false; }, "start-menu", "--start-menu"},
        {"a Start menu entry with no program", [](InstallerFacts* f) { f->desktopShortcut = false; }, "start-menu",
         "--run"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that changes do not add up.
        InstallerFacts f = ReadyFacts();
        c.change(&f);
        const auto rows = ByKey(f);
        // Compares the complete set: a change that also fails a second requirement is an error
        // here.
        EXPECT_EQ(KeysWith(f, CheckStatus::kFail), (std::set<std::string>{c.failing})) << c.what;
        EXPECT_NE(rows.at(c.failing).reason.find(c.inReason), std::string::npos)
            << c.what << ": " << rows.at(c.failing).reason;
    }
    InstallerFacts refused = ReadyFacts();
    refused.packageAccepted = false;
    // Unread files give no evidence either way, so the row must not pass or fail on the signatures
    // in peFiles.
    EXPECT_EQ(ByKey(refused).at("signed-payload").status, CheckStatus::kCannotTell)
        << "the files of a refused package are not read";
}

TEST(StoreCheck, TheReturnCodesRowNamesEveryExitCodeWithItsStoreCase) {
    const std::string mapping = ByKey(ReadyFacts()).at("return-codes").reason;
    // Goes through the shared table, so a newly added exit code must appear in the row too. The
    // blank after the number keeps a code from matching the start of a longer one.
    for (const OutcomeCode& row : kOutcomeCodes)
        EXPECT_NE(mapping.find(std::to_string(row.exitCode) + " "), std::string::npos) << row.exitCode << ": "
                                                                                      << mapping;
    // The loop only proves that the numbers are there; these pin some of them to their Store case.
    EXPECT_NE(mapping.find("1223 installation cancelled by user"), std::string::npos) << mapping;
    EXPECT_NE(mapping.find("1618 installation already in progress"), std::string::npos) << mapping;
    EXPECT_NE(mapping.find("112 disk space is full"), std::string::npos) << mapping;
    EXPECT_NE(mapping.find("1392 package rejected during installation"), std::string::npos) << mapping;
}

TEST(OutcomeResponses, EveryExitCodeHasWingetsResponse) {
    // Success is absent because it has no response. A new failure code needs its line here.
    const std::map<int, std::string> expected = {
        {5, "contactSupport"},    {32, "fileInUse"},         {87, "invalidParameter"},
        {112, "diskFull"},        {1223, "cancelledByUser"}, {1392, "contactSupport"},
        {1603, "contactSupport"}, {1618, "installInProgress"}, {1633, "systemNotSupported"},
        {-1, "insufficientMemory"}};
    std::map<int, std::string> got;
    std::size_t rows = 0;
    for (const OutcomeResponse& row : OutcomeResponses()) {
        // Counted apart from `got`, because the map merges rows with equal codes and leaves out
        // those without a response.
        ++rows;
        if (row.wingetResponse) got[row.exitCode] = row.wingetResponse;
        else EXPECT_EQ(row.exitCode, 0) << "only success goes without a response";
    }
    EXPECT_EQ(rows, std::size(kOutcomeCodes));
    EXPECT_EQ(got, expected);
}

// Returns the text of the one manifest of the given type from the set WingetManifests makes.
// Settings the caller left empty get sample values, so a test names only those it is about. If no
// manifest has that type the result is empty, and a search for an expected line then fails.
std::string ManifestOf(const std::vector<PublishedInstaller>& installers, const char* type,
                       WingetSettings s = {}) {
    if (s.id.empty()) s.id = "Example.DemoApp";
    if (s.locale.empty()) s.locale = "zh-CN";
    if (s.license.empty()) s.license = "Proprietary";
    // The line breaks on both sides make the type match as a whole line.
    for (const ManifestFile& file : WingetManifests(installers, s))
        if (file.text.find(std::string("\nManifestType: ") + type + "\n") != std::string::npos) return file.text;
    return std::string();
}

// For the tests with a single installer, whose address does not matter to them.
std::string ManifestOf(const InstallerFacts& f, const char* type, WingetSettings s = {}) {
    return ManifestOf({{f, "https://example.com/setup.exe"}}, type, s);
}

TEST(WingetManifests, TheInstallerManifestFollowsTheInstallersScopeAndArchitecture) {
    // `machine` is the installer's own architecture and `arch` that of the software it installs;
    // the rows vary them separately because both can affect the manifest.
    struct Case {
        const char* what;
        bool userScope;
        std::uint16_t machine;
        const char* arch;
        std::vector<std::string> present, absent;
    };
    // The leading blanks are part of the match: they place a line inside an installer's entry. The
    // x86 software on an x86_64 installer is listed as x64 yet keeps the (x86) folder, while x64
    // software on an i686 installer is x64 in both. The four backslashes in a literal are two in
    // the YAML text and one in the path.
    const Case cases[] = {
        {"machine-wide i686", false, kMachineI386, "x86",
         {"    Scope: machine\n", "    ElevationRequirement: elevatesSelf\n", "  - Architecture: x86\n",
          "DefaultInstallLocation: \"%ProgramFiles(x86)%\\\\演示软件\"\n"},
         {"Scope: user"}},
        // x86 software on the x86_64 stub: x64 Windows only, proposed (x86).
        {"machine-wide x86_64", false, kMachineAmd64, "x86",
         {"  - Architecture: x64\n", "DefaultInstallLocation: \"%ProgramFiles(x86)%\\\\演示软件\"\n"}, {}},
        {"x64 software", false, kMachineI386, "x64",
         {"  - Architecture: x64\n", "DefaultInstallLocation: \"%ProgramFiles%\\\\演示软件\"\n"}, {}},
        {"arm64 software", false, kMachineAmd64, "arm64",
         {"  - Architecture: arm64\n", "DefaultInstallLocation: \"%ProgramFiles%\\\\演示软件\"\n"}, {}},
        {"a user's own", true, kMachineI386, "x86",
         {"    Scope: user\n", "DefaultInstallLocation: \"%LOCALAPPDATA%\\\\Programs\\\\演示软件\"\n"},
         {"ElevationRequirement"}},
    };
    for (const Case& c : cases) {
        InstallerFacts f = ReadyFacts();
        f.userScope = c.userScope;
        f.machine = c.machine;
        f.arch = c.arch;
        const std::string text = ManifestOf(f, "installer");
        for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
        for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << c.what << ": " << line;
    }
}

TEST(WingetManifests, IdentityEntryAndFilesComeFromTheInstaller) {
    const InstallerFacts f = ReadyFacts();
    WingetSettings s;
    // The address is expected again as the ReturnResponseUrl of the exit codes.
    s.supportUrl = "https://publisher.example/help";
    const std::string installer = ManifestOf(f, "installer", s);
    // File paths are relative to the install location, which already ends in the software's
    // folder, so "演示软件\demo-app.exe" appears as "demo-app.exe". The C and B digests show that the
    // program and the uninstaller each got their own.
    for (const char* line : {"PackageIdentifier: \"Example.DemoApp\"\nPackageVersion: \"1.2.3\"\n",
                             "ProductCode: \"演示软件\"\n", "  - DisplayName: \"演示软件\"\n",
                             "    Publisher: \"演示软件公司\"\n", "    DisplayVersion: \"1.2.3\"\n",
                             "        - RelativeFilePath: \"demo-app.exe\"\n          FileSha256: CCCC",
                             "        - RelativeFilePath: \"卸载.exe\"\n          FileSha256: BBBB",
                             "    InstallerSha256: AAAA", "UpgradeBehavior: install\n",
                             "  Silent: /S\n  SilentWithProgress: /P\n",
                             "  - InstallerReturnCode: 1392\n    ReturnResponse: contactSupport\n"
                             "    ReturnResponseUrl: \"https://publisher.example/help\"\n",
                             "ManifestVersion: 1.12.0\n"})
        EXPECT_NE(installer.find(line), std::string::npos) << line << "\n" << installer;
    EXPECT_EQ(installer.find("Custom:"), std::string::npos) << "no /NOSHORTCUT unless asked";
    // rfind from position 0 can match only at the very start, where the schema line has to be.
    EXPECT_EQ(installer.rfind("# yaml-language-server: $schema=https://aka.ms/winget-manifest.installer.1.12.0."
                              "schema.json\n", 0),
              0u);
    const std::string locale = ManifestOf(f, "defaultLocale");
    EXPECT_NE(locale.find("PackageLocale: \"zh-CN\"\nPublisher: \"演示软件公司\"\nPackageName: \"演示软件\"\n"),
              std::string::npos)
        << locale;
    EXPECT_NE(ManifestOf(f, "version").find("DefaultLocale: \"zh-CN\"\n"), std::string::npos);

    // Any text stays one YAML scalar.
    InstallerFacts odd = f;
    // Unquoted, ": " would start a mapping and " #" a comment, and a bare quote would end the
    // scalar early, so the quotes must come out escaped.
    odd.publisher = "A: \"B\" #c";
    EXPECT_NE(ManifestOf(odd, "defaultLocale").find("Publisher: \"A: \\\"B\\\" #c\"\n"), std::string::npos);
}

// A machine-wide and a user's own installer of one version: one entry each
// under Installers, each with its scope, address, digest and location; what
// they share once, at the top.
TEST(WingetManifests, TwoInstallersOfOneVersionGetAnEntryEach) {
    // The two differ only in scope and digest, so the remaining facts can be shared at the top.
    InstallerFacts machine = ReadyFacts(), user = ReadyFacts();
    user.userScope = true;
    user.sha256 = std::string(64, 'D');
    const std::string text =
        ManifestOf({{machine, "https://example.com/setup.exe"}, {user, "https://example.com/setup-user.exe"}},
                   "installer");
    const std::size_t installers = text.find("\nInstallers:\n");
    ASSERT_NE(installers, std::string::npos) << text;
    // The inner search finds the first entry and the added 1 steps past its start, so the outer
    // search returns the second.
    const std::size_t second = text.find("\n  - Architecture:", text.find("\n  - Architecture:", installers) + 1);
    ASSERT_NE(second, std::string::npos) << text;
    // Cut apart so that a line found in the wrong installer's entry does not count. The second
    // part runs to the end of the text.
    const std::string first = text.substr(installers, second - installers), other = text.substr(second);
    for (const char* line : {"    Scope: machine\n", "    InstallerUrl: \"https://example.com/setup.exe\"\n",
                             "    InstallerSha256: AAAA", "    ElevationRequirement: elevatesSelf\n",
                             "%ProgramFiles(x86)%"})
        EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
    for (const char* line : {"    Scope: user\n", "    InstallerUrl: \"https://example.com/setup-user.exe\"\n",
                             "    InstallerSha256: DDDD", "%LOCALAPPDATA%\\\\Programs"})
        EXPECT_NE(other.find(line), std::string::npos) << line << "\n" << other;
    EXPECT_EQ(other.find("ElevationRequirement"), std::string::npos) << other;
    // With no indentation after the line break, this matches only a top-level key, not the scopes
    // inside the entries.
    EXPECT_EQ(text.find("\nScope:"), std::string::npos) << "no scope for both at the top: " << text;
    // The first and the last match are at the same place unless the list is repeated for each
    // installer.
    EXPECT_EQ(text.find("ExpectedReturnCodes:"), text.rfind("ExpectedReturnCodes:")) << "the codes once";
}

TEST(WingetManifests, TheCommunityRepositorysFolder) {
    // The first folder is the identifier's first letter in lower case. Each dot of the identifier
    // starts a new folder, but the version keeps its dots.
    EXPECT_EQ(CommunityManifestFolder("Example.DemoApp", "1.2.3"), "manifests/e/Example/DemoApp/1.2.3");
    EXPECT_EQ(CommunityManifestFolder("Zip.Setup.Tool", "2.0"), "manifests/z/Zip/Setup/Tool/2.0");
}

TEST(PayloadPeFiles, ProgramsAndLibrariesByContentWithTheirSignatures) {
    auto member = [](const char* name, std::string data, bool folder = false) {
        ZipMember m;
        m.name = name;
        m.isDirectory = folder;
        m.data.assign(data.begin(), data.end());
        return m;
    };
    testing::SyntheticPe signedPe;
    signedPe.signedImage = true;
    // Names and contents disagree on purpose: an .exe with only the "MZ" letters must be left out,
    // and a real image named .bin must be found.
    const std::vector<ZipMember> members = {
        member("app/", "", true),
        member("app/a.exe", testing::SyntheticPe().Make()),
        member("app/b.dll", signedPe.Make()),
        member("app/not-a-program.exe", "MZ but nothing more"),
        member("app/plugin.bin", testing::SyntheticPe().Make()),
        member("app/readme.txt", "text"),
    };
    const std::vector<InstalledPeFile> files = PayloadPeFiles(members);
    ASSERT_EQ(files.size(), 3u);
    // Results keep the archive's order, with the slashes turned into backslashes as in Windows
    // paths.
    EXPECT_EQ(files[0].path, "app\\a.exe");
    EXPECT_FALSE(files[0].hasSignature);
    EXPECT_EQ(files[1].path, "app\\b.dll");
    EXPECT_TRUE(files[1].hasSignature);
    EXPECT_EQ(files[2].path, "app\\plugin.bin") << "a PE file whatever its name";
}

TEST(Sha256, PublishedVectors) {
    auto hex = [](const std::string& text) { return Sha256Hex(ByteSpan(text)); };
    EXPECT_EQ(hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // 56 bytes: with the padding byte and the 8-byte length this no longer fits one 64-byte block,
    // so a second is needed.
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
    // A million bytes are exactly 15625 blocks, so the padding takes a block of its own.
    EXPECT_EQ(hex(std::string(1000000, 'a')), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

}  // namespace
}  // namespace zipsetup::pack
