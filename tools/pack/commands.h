// The tool's three commands. Each returns the exit code, throws InputError
// (exit 2) or OutputError (exit 1), and writes its report to `out`.
#pragma once

#include <ostream>
#include <string>

#include "tools/pack/installer_exe.h"

namespace zipsetup::pack {

struct BuildOptions {
    std::string name;
    std::string softwareFolder;  // --folder: its contents install into <installation directory>\<name>\ ...
    std::string filesFolder;     // --files: ... these install into the installation directory as they are
    std::string zipFile;
    std::string licenseFile;
    std::string licenseTitle;
    std::string noticeFile;
    std::string noticeTitle;
    std::string iconFile;
    std::string coverFile;
    std::string coverUrl;  // opened by a click on the cover; empty: the click does nothing
    std::string runAfterInstall;
    std::string processesToEnd;
    std::string shortcutSpec;
    std::string errorPageUrl;
    std::string stubFile;
    std::string saltFile;
    std::string output;
    std::string textEncoding;  // of --license and --notice: auto (empty), utf-8 or gbk
    std::string level;         // the form's effort (solid_archive.h ParseLevel); empty: its default
    std::string scope;         // machine (default) or user
    std::string compression;   // solid or deflate; empty: by the output (solid_archive.h)
    std::string threads;       // --threads: cores to compress on (usable_cores.h); empty: those allowed
    // The installer executable's version details: rows of the option table
    // like the rest, so a project file gives them too.
    std::string version, publisher, copyright, description;
    ExeDetails Exe() const { return {version, publisher, copyright, description}; }
    // --uninstall: the package carries the uninstall field, with --version
    // and --publisher as the entry's DisplayVersion and Publisher.
    bool uninstall = false;
    // --sign-command: signs the uninstaller before it is sealed in, and the
    // installer last (sign_command.h).
    std::string signCommand;
    // --uninstaller-file: the uninstaller `uninstaller` wrote, signed by
    // hand, taken back instead of making it.
    std::string uninstallerFile;
    // Progress on stderr even when it is no terminal.
    bool progress = false;
};
int RunBuild(const BuildOptions& options, std::ostream& out);
// `uninstaller`: writes the package's uninstaller, unsigned, to --output,
// for a signing service that takes files by hand.
int RunUninstallerExport(const BuildOptions& options, std::ostream& out);

struct EmbedOptions {
    std::string packageFile;
    std::string stubFile;
    std::string output;
    ExeDetails exe;
};
int RunEmbed(const EmbedOptions& options, std::ostream& out);

struct InitOptions {
    std::string folder;  // the software's own folder; empty: the only folder in the current one
    std::string output;  // empty: setup.toml
    bool force = false;
};
// Writes a commented project file for the software's own folder: the name
// from the folder, the program to start guessed from its first .exe, and
// run, end-processes and shortcut as the installer takes them (relative to
// the installation directory, so inside the folder <name>).
int RunInit(const InitOptions& options, std::ostream& out);

struct InspectOptions {
    std::string file;
    std::string saltFile;
    bool json = false;
    bool list = false;  // the plain listing of the archive's members
    bool fieldDigests = false;  // the MD5 of each byte field
};
// 0 when the installer would accept the package, 1 when it would refuse it.
int RunInspect(const InspectOptions& options, std::ostream& out);

}  // namespace zipsetup::pack
