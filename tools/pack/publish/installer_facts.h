// What a finished installer tells about itself to a package manager or a
// store: its digest, signature and architecture, the software's name,
// version and publisher as its Apps & features entry shows them, and the
// programs and libraries it installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

struct InstalledPeFile {
    std::string path;  // UTF-8, relative to the installation directory, "\" between folders
    bool hasSignature = false;
};

struct InstallerFacts {
    std::string sha256;
    bool hasSignature = false;
    std::uint16_t machine = 0;  // the stub's: kMachineI386 or kMachineAmd64
    std::string arch = "x86";   // the package's: the machine the software is built for (x86, x64, arm64)
    bool packageAccepted = false;
    std::string name, displayVersion, publisher;  // UTF-8
    bool uninstallEntry = false;                  // built with --uninstall
    bool userScope = false;
    bool uninstallerCarried = false, uninstallerHasSignature = false;
    std::string uninstallerSha256;  // of 卸载.exe as installed
    // The program `run` names, as the installer resolves it among the files;
    // empty when there is none.
    std::string runProgram;
    std::string runProgramSha256;
    bool desktopShortcut = false;  // a shortcut target or a program to run
    bool startMenu = false;        // the start-menu setting: an entry to the same target
    std::vector<InstalledPeFile> peFiles;
};

// InputError for a file that is no installer the packer made.
InstallerFacts ReadInstallerFacts(const std::string& installerFile, const std::string& saltFile);

// The programs and libraries (PE files) among an archive's members, or in
// a package's archive field (solid or not; InputError, naming `origin`,
// when it cannot be read), each with whether it carries a signature.
std::vector<InstalledPeFile> PayloadPeFiles(const std::vector<ZipMember>& members);
std::vector<InstalledPeFile> PayloadPeFiles(ByteSpan archiveField, const std::string& origin);

// The name the installer gives the uninstaller in the software's folder.
extern const char kInstalledUninstallerName[];

}  // namespace zipsetup::pack
