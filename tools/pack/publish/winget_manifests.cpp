#include "tools/pack/publish/winget_manifests.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "tools/pack/publish/outcome_responses.h"
#include "tools/pack/solid/solid_archive.h"

namespace zipsetup::pack {
namespace {

// A YAML scalar in double quotes, which takes JSON's escapes: any text
// reads back as it is.
std::string Q(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Header(const char* type) {
    return std::string("# yaml-language-server: $schema=https://aka.ms/winget-manifest.") + type + "." +
           kWingetManifestVersion + ".schema.json\n# Written by zipsetup-pack winget.\n\n";
}

std::string Identity(const InstallerFacts& f, const WingetSettings& s) {
    return "PackageIdentifier: " + Q(s.id) + "\nPackageVersion: " + Q(f.displayVersion) + "\n";
}

std::string Footer(const char* type) {
    return std::string("ManifestType: ") + type + "\nManifestVersion: " + kWingetManifestVersion + "\n";
}

std::string VersionManifest(const InstallerFacts& f, const WingetSettings& s) {
    return Header("version") + Identity(f, s) + "DefaultLocale: " + Q(s.locale) + "\n" + Footer("version");
}

std::string LocaleManifest(const InstallerFacts& f, const WingetSettings& s) {
    std::string text = Header("defaultLocale") + Identity(f, s) + "PackageLocale: " + Q(s.locale) + "\n" +
                       "Publisher: " + Q(f.publisher) + "\nPackageName: " + Q(f.name) + "\nLicense: " +
                       Q(s.license) + "\n";
    if (!s.copyright.empty()) text += "Copyright: " + Q(s.copyright) + "\n";
    text += "ShortDescription: " + Q(s.shortDescription) + "\n";
    return text + Footer("defaultLocale");
}

bool SixtyFourBitSoftware(const InstallerFacts& f) { return f.arch == "x64" || f.arch == "arm64"; }

// Where the software's folder lands when the user changes nothing: the
// installer proposes by the package's arch, whatever its stub.
std::string DefaultInstallLocation(const InstallerFacts& f) {
    if (f.userScope) return "%LOCALAPPDATA%\\Programs\\" + f.name;
    return std::string(SixtyFourBitSoftware(f) ? "%ProgramFiles%" : "%ProgramFiles(x86)%") + "\\" + f.name;
}

// The machines it installs on: the software's, for 64-bit software (the
// installer refuses the others); x86 software on the x86_64 stub needs x64
// Windows all the same.
std::string WingetArchitecture(const InstallerFacts& f) {
    if (SixtyFourBitSoftware(f)) return f.arch;
    return f.machine == kMachineAmd64 ? "x64" : "x86";
}

// A path relative to the installation directory, made relative to the
// software's folder; empty for one outside it.
std::string InsideSoftwareFolder(const InstallerFacts& f, const std::string& path) {
    const std::string prefix = f.name + "\\";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
}

// What differs between the installers: one entry under Installers.
std::string InstallerEntry(const PublishedInstaller& installer) {
    const InstallerFacts& f = installer.facts;
    std::string t = "  - Architecture: ";
    t += WingetArchitecture(f) + "\n";
    t += "    Scope: ";
    t += f.userScope ? "user\n" : "machine\n";
    t += "    InstallerUrl: " + Q(installer.url) + "\n    InstallerSha256: " + f.sha256 + "\n";
    // A machine-wide installer asks for elevation itself (highestAvailable).
    if (!f.userScope) t += "    ElevationRequirement: elevatesSelf\n";
    t += "    InstallationMetadata:\n      DefaultInstallLocation: " + Q(DefaultInstallLocation(f)) + "\n";
    std::string files;
    const std::string run = InsideSoftwareFolder(f, f.runProgram);
    if (!run.empty())
        files += "        - RelativeFilePath: " + Q(run) + "\n          FileSha256: " + f.runProgramSha256 +
                 "\n          FileType: launch\n";
    if (f.uninstallerCarried)
        files += "        - RelativeFilePath: " + Q(kInstalledUninstallerName) + "\n          FileSha256: " +
                 f.uninstallerSha256 + "\n          FileType: uninstall\n";
    if (!files.empty()) t += "      Files:\n" + files;
    return t;
}

std::string InstallerManifest(const std::vector<PublishedInstaller>& installers, const WingetSettings& s) {
    const InstallerFacts& f = installers.front().facts;
    std::string t = Header("installer") + Identity(f, s);
    t += "InstallerType: exe\n";
    t += "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n";
    // Quoted, so a path with blanks stays one argument wherever winget
    // puts the switch.
    t += "InstallerSwitches:\n  Silent: /S\n  SilentWithProgress: /P\n";
    t += "  InstallLocation: " + Q("\"/D=<INSTALLPATH>\"") + "\n  Log: " + Q("\"/LOG=<LOGPATH>\"") + "\n";
    if (s.noDesktopShortcut) t += "  Custom: /NOSHORTCUT\n";
    t += "ExpectedReturnCodes:\n";
    for (const OutcomeResponse& row : OutcomeResponses()) {
        if (!row.wingetResponse) continue;  // success needs no row (0 is not taken)
        t += "  - InstallerReturnCode: " + std::to_string(row.exitCode) + "\n    ReturnResponse: " +
             row.wingetResponse + "\n";
        if (!s.supportUrl.empty() && std::string(row.wingetResponse) == "contactSupport")
            t += "    ReturnResponseUrl: " + Q(s.supportUrl) + "\n";
    }
    t += "UpgradeBehavior: install\n";
    // The Apps & features entry's key is the software's name.
    t += "ProductCode: " + Q(f.name) + "\n";
    t += "AppsAndFeaturesEntries:\n  - DisplayName: " + Q(f.name) + "\n    Publisher: " + Q(f.publisher) +
         "\n    DisplayVersion: " + Q(f.displayVersion) + "\n    ProductCode: " + Q(f.name) +
         "\n    InstallerType: exe\n";
    t += "Installers:\n";
    for (const PublishedInstaller& installer : installers) t += InstallerEntry(installer);
    return t + Footer("installer");
}

}  // namespace

std::vector<ManifestFile> WingetManifests(const std::vector<PublishedInstaller>& installers,
                                          const WingetSettings& settings) {
    const InstallerFacts& facts = installers.front().facts;
    return {
        {settings.id + ".yaml", VersionManifest(facts, settings)},
        {settings.id + ".locale." + settings.locale + ".yaml", LocaleManifest(facts, settings)},
        {settings.id + ".installer.yaml", InstallerManifest(installers, settings)},
    };
}

std::string CommunityManifestFolder(const std::string& id, const std::string& version) {
    std::string folder = "manifests/";
    folder += static_cast<char>(std::tolower(static_cast<unsigned char>(id.empty() ? '_' : id[0])));
    folder += "/";
    for (const char c : id) folder += c == '.' ? '/' : c;
    return folder + "/" + version;
}

}  // namespace zipsetup::pack
