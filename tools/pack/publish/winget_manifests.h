// The three files of a winget manifest (version, defaultLocale, installer)
// for an installer the packer made, from what the installer holds and the
// publisher's settings.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/publish/installer_facts.h"

namespace zipsetup::pack {

// The schema the community repository asks for.
inline constexpr char kWingetManifestVersion[] = "1.12.0";

struct WingetSettings {
    std::string id;            // PackageIdentifier: Publisher.Package
    std::string locale;        // of the defaultLocale manifest
    std::string license;       // License: the licence's name
    std::string shortDescription;
    std::string copyright;
    std::string supportUrl;    // ReturnResponseUrl of the codes that ask for support; empty: none
    bool noDesktopShortcut = false;  // Custom: /NOSHORTCUT
};

// One installer of the package and where users download it.
struct PublishedInstaller {
    InstallerFacts facts;
    std::string url;
};

struct ManifestFile {
    std::string name;  // <id>.yaml, <id>.installer.yaml, <id>.locale.<locale>.yaml
    std::string text;
};

// The version, defaultLocale and installer manifests, in that order, for
// one or more installers of the same software and version (another scope
// or architecture each: one entry under Installers apiece). The package's
// identity is the first installer's: its name, publisher and Apps &
// features DisplayVersion.
std::vector<ManifestFile> WingetManifests(const std::vector<PublishedInstaller>& installers,
                                          const WingetSettings& settings);

// The folder the community repository keeps them in:
// manifests/<first letter>/<id's parts as folders>/<version>.
std::string CommunityManifestFolder(const std::string& id, const std::string& version);

}  // namespace zipsetup::pack
