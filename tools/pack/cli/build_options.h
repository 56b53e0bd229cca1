// What `build` is given: every option of the option table
// (build_option_table.h) has its member here. The options that fill a
// package field are declared with the field, in package/package_fields.def.
#pragma once

#include <string>

#include "tools/pack/exe/installer_exe.h"

namespace zipsetup::pack {

enum class OptionKind {
    kText,  // taken as it is
    kPath,  // in a project file, relative to the file's folder
    kFlag,  // a switch: --key turns it on, --no-key off; true or false in a project file
    kNumber,  // a whole number, taken as text; a number or a string in a project file
};
template <OptionKind> struct OptionValue { using type = std::string; };
template <> struct OptionValue<OptionKind::kFlag> { using type = bool; };

struct BuildOptions {
    // The fields' options: name, licenseTitle, licenseFile, noticeTitle,
    // noticeFile, iconFile, coverFile, runAfterInstall, processesToEnd,
    // shortcutSpec, errorPageUrl, uninstall (--uninstall: the package carries
    // the uninstall field, with --version and --publisher as the entry's
    // DisplayVersion and Publisher), coverUrl and scope (machine or user).
#define ZIPSETUP_PACKAGE_FIELD(...)
#define ZIPSETUP_FIELD_OPTION(id, key, member, kind, ...) OptionValue<OptionKind::k##kind>::type member{};
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
    std::string softwareFolder;  // --folder: its contents install into <installation directory>\<name>\ ...
    std::string filesFolder;     // --files: ... these install into the installation directory as they are
    std::string zipFile;
    std::string stubFile;
    std::string saltFile;
    std::string output;
    std::string textEncoding;  // of --license and --notice: auto (empty), utf-8 or gbk
    std::string level;         // the form's effort (solid_archive.h ParseLevel); empty: its default
    std::string compression;   // solid or deflate; empty: by the output (solid_archive.h)
    std::string threads;       // --threads: cores to compress on (usable_cores.h); empty: those allowed
    // The installer executable's version details: rows of the option table
    // like the rest, so a project file gives them too.
    std::string version, publisher, copyright, description;
    ExeDetails Exe() const { return {version, publisher, copyright, description}; }
    // --sign-command: signs the uninstaller before it is sealed in, and the
    // installer last (sign_command.h).
    std::string signCommand;
    // --uninstaller-file: the uninstaller `uninstaller` wrote, signed by
    // hand, taken back instead of making it.
    std::string uninstallerFile;
    // --sign-payload: the sign command also signs every unsigned PE file of
    // the software before it is packed (exe/payload_signing.h).
    bool signPayload = false;
    // What `winget` writes into the manifests besides the installer's own
    // facts (publish/winget_manifests.h).
    std::string wingetId, installerUrl, wingetLicense, wingetDescription;
    // Progress on stderr even when it is no terminal.
    bool progress = false;
};

}  // namespace zipsetup::pack
