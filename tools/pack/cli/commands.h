// The tool's three commands. Each returns the exit code, throws InputError
// (exit 2) or OutputError (exit 1), and writes its report to `out`.
#pragma once

#include <ostream>
#include <string>

#include "tools/pack/cli/build_options.h"
#include "tools/pack/exe/installer_exe.h"

namespace zipsetup::pack {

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
