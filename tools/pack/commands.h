// The tool's three commands. Each returns the exit code, throws InputError
// (exit 2) or OutputError (exit 1), and writes its report to `out`.
#pragma once

#include <ostream>
#include <string>

#include "tools/pack/installer_exe.h"

namespace zipsetup::pack {

struct BuildOptions {
    std::string name;
    std::string filesFolder;
    std::string zipFile;
    std::string licenseFile;
    std::string licenseTitle;
    std::string noticeFile;
    std::string noticeTitle;
    std::string iconFile;
    std::string coverFile;
    std::string runAfterInstall;
    std::string processesToEnd;
    std::string shortcutSpec;
    std::string errorPageUrl;
    std::string stubFile;
    std::string saltFile;
    std::string output;
    ExeDetails exe;  // the installer executable's version details
};
int RunBuild(const BuildOptions& options, std::ostream& out);

struct EmbedOptions {
    std::string packageFile;
    std::string stubFile;
    std::string output;
    ExeDetails exe;
};
int RunEmbed(const EmbedOptions& options, std::ostream& out);

struct InspectOptions {
    std::string file;
    std::string saltFile;
    bool json = false;
};
// 0 when the installer would accept the package, 1 when it would refuse it.
int RunInspect(const InspectOptions& options, std::ostream& out);

}  // namespace zipsetup::pack
