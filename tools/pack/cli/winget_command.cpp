// zipsetup-pack winget: the manifests a package manager installs the
// finished installer by, checked against the project they were built from.
#include <filesystem>

#include "tools/pack/cli/publish_commands.h"
#include "tools/pack/publish/installer_facts.h"
#include "tools/pack/publish/winget_manifests.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/notices.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace {

// winget's own rule for identifiers: two to eight parts joined by dots.
bool ValidIdentifier(const std::string& id) {
    std::size_t parts = 0, length = 0;
    for (const char c : id + ".") {
        if (c == '.') {
            if (length == 0 || length > 32) return false;
            ++parts;
            length = 0;
        } else if (static_cast<unsigned char>(c) < 0x20 || std::string(" \\/:*?\"<>|").find(c) != std::string::npos) {
            return false;
        } else {
            ++length;
        }
    }
    return parts >= 2 && parts <= 8;
}

bool IsHttps(const std::string& url) { return url.rfind("https://", 0) == 0; }

void Require(bool holds, const std::string& what) {
    if (!holds) throw InputError(what);
}

// The checks every installer of the manifest passes: winget finds it
// installed, and which version, through its Apps & features entry.
InstallerFacts CheckedInstaller(const std::string& installer, const BuildOptions& p) {
    InstallerFacts facts = ReadInstallerFacts(installer, p.saltFile);
    Require(facts.packageAccepted, installer + ": the installer would refuse its own package; build it again");
    Require(facts.uninstallEntry, installer +
                                      ": no Apps & features entry, by which winget finds the installed version and "
                                      "removes it: build with --uninstall");
    Require(facts.name == p.name, installer + ": installs \"" + facts.name + "\", the project names \"" + p.name +
                                      "\": build the installer from this project first");
    Require(!facts.displayVersion.empty(), installer + ": its entry has no version: build with --version");
    Require(p.version.empty() || p.version == facts.displayVersion,
            "PackageVersion " + p.version + " is not the installer's version " + facts.displayVersion +
                " (its Apps & features DisplayVersion), which winget compares it with: build the installer again");
    Require(!facts.publisher.empty(), installer + ": its entry has no publisher: build with --publisher");
    return facts;
}

void CheckUrl(const std::string& url, const std::string& option) {
    if (!IsHttps(url)) Warning(option + " " + url + ": the community repository takes only HTTPS URLs");
}

std::string ScopeAndArchitecture(const InstallerFacts& f) {
    return std::string(f.userScope ? "user" : "machine") + " scope, " + (f.machine == kMachineAmd64 ? "x64" : "x86");
}

}  // namespace

int RunWinget(const WingetOptions& o, std::ostream& out) {
    const BuildOptions& p = o.project;
    const std::string installer = o.installer.empty() ? p.output : o.installer;
    Require(!installer.empty(), "winget: give the built installer, --installer FILE (or the project's output)");
    Require(!p.wingetId.empty(), "winget: give the package identifier, --winget-id Publisher.Package (key winget-id)");
    Require(ValidIdentifier(p.wingetId), "--winget-id \"" + p.wingetId +
                                             "\": two to eight parts joined by dots, each of 1 to 32 characters "
                                             "without blanks or any of \\ / : * ? \" < > |");
    Require(!p.installerUrl.empty(),
            "winget: give where users download the installer, --installer-url https://... (key installer-url)");
    CheckUrl(p.installerUrl, "--installer-url");
    Require(o.addedInstallers.size() % 2 == 0, "--add-installer: give a file and its download URL");

    std::vector<PublishedInstaller> installers = {{CheckedInstaller(installer, p), p.installerUrl}};
    for (std::size_t i = 0; i + 1 < o.addedInstallers.size(); i += 2) {
        const std::string& file = o.addedInstallers[i];
        const std::string& url = o.addedInstallers[i + 1];
        CheckUrl(url, "--add-installer " + file);
        PublishedInstaller added{CheckedInstaller(file, p), url};
        const InstallerFacts& first = installers.front().facts;
        Require(added.facts.displayVersion == first.displayVersion && added.facts.publisher == first.publisher,
                "--add-installer " + file + ": version " + added.facts.displayVersion + " by \"" +
                    added.facts.publisher + "\", not " + first.displayVersion + " by \"" + first.publisher +
                    "\" as " + installer + ": one manifest holds one version");
        for (const PublishedInstaller& earlier : installers)
            Require(ScopeAndArchitecture(earlier.facts) != ScopeAndArchitecture(added.facts),
                    "--add-installer " + file + ": a second installer for the " + ScopeAndArchitecture(added.facts) +
                        ", which winget could not tell apart; give each scope and architecture once");
        installers.push_back(std::move(added));
    }

    WingetSettings settings;
    settings.id = p.wingetId;
    settings.locale = o.locale;
    settings.license = p.wingetLicense.empty() ? "Proprietary" : p.wingetLicense;
    settings.shortDescription = p.wingetDescription.empty() ? p.name : p.wingetDescription;
    settings.copyright = p.copyright;
    if (IsHttps(p.errorPageUrl)) settings.supportUrl = p.errorPageUrl;
    settings.noDesktopShortcut = o.noDesktopShortcut;

    const InstallerFacts& facts = installers.front().facts;
    const std::filesystem::path folder =
        PathFromUtf8(o.manifestDir.empty() ? CommunityManifestFolder(p.wingetId, facts.displayVersion)
                                           : o.manifestDir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw OutputError(PathToUtf8(folder) + ": cannot make the folder: " + ec.message());
    for (const ManifestFile& file : WingetManifests(installers, settings)) {
        const std::filesystem::path path = folder / PathFromUtf8(file.name);
        WriteFileAtomically(path, ByteSpan(file.text), false);
        out << "wrote " << PathToUtf8(path) << "\n";
    }
    return 0;
}

}  // namespace zipsetup::pack
