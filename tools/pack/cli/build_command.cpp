// zipsetup-pack build: a folder or ZIP plus texts and pictures become a
// setup package, written raw or as an installer. The steps: the checks
// that need no work, the fields from the options (package_inputs.h), the
// archive (package_archive.h), the package checked as the installer reads
// it (package_checks.h), then the executable, signed last
// (exe/installer_step.h).
#include <cstdio>
#include <filesystem>

#include "package/archive_form.h"
#include "package/setup_package.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/cli/package_archive.h"
#include "tools/pack/cli/package_inputs.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/installer_step.h"
#include "tools/pack/exe/sign_command.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/inputs/input_checks.h"
#include "tools/pack/inputs/package_checks.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/support/pack_progress.h"
#include "tools/pack/support/usable_cores.h"
#include "tools/pack/zip/zip_compress.h"

namespace zipsetup::pack {
namespace {

// A raw package is read back as one array of a 32-bit signed size; an
// installer's package has the lower limit of installer_limit.h.
constexpr std::size_t kMaxPackageSize = 0x7FFF0000;

// The checks that need no work: the files' origin, the name, the details,
// the signing command, --uninstaller-file.
void CheckBuildOptions(const BuildOptions& o, bool installer) {
    if (!o.softwareFolder.empty() + !o.filesFolder.empty() + !o.zipFile.empty() != 1)
        throw InputError("give the software's files with exactly one of --folder DIR (the software's own folder), "
                         "--files DIR and --zip FILE (installed as they are)");
    CheckSoftwareName(o.name);
    // --version also becomes the uninstall entry's, in a raw package too.
    if (installer || o.uninstall) CheckExeDetails(o.Exe());
    if (!o.signCommand.empty()) CheckSignCommand(o.signCommand);
    if (o.signPayload && o.signCommand.empty()) throw InputError("--sign-payload: give the --sign-command to run");
    if (!o.uninstall && !o.uninstallerFile.empty())
        throw InputError("--uninstaller-file " + o.uninstallerFile + ": only with --uninstall");
}

void ReportBuild(const BuildOptions& o, bool installer, const Bytes& result, const Bytes& package,
                 ByteSpan archive, ArchiveCompression compression, int effort, std::size_t memberCount,
                 const std::string& iconNote, std::ostream& out) {
    const bool solid = IsSolidArchive(archive);
    char summary[160];
    std::snprintf(summary, sizeof summary, " (%s, level %d) in %zu members, %.1f s\n", solid ? "solid" : "deflate",
                  solid ? effort : (compression == ArchiveCompression::kSolid ? kDefaultDeflateLevel : effort),
                  memberCount, BuildSeconds());
    out << "wrote " << o.output << ": " << (installer ? "installer" : "package") << " of " << result.size()
        << " bytes; package " << package.size() << " bytes, archive " << archive.size << " bytes" << summary;
    if (!iconNote.empty()) out << "note: " << iconNote << "\n";
}

}  // namespace

int RunBuild(const BuildOptions& o, std::ostream& out) {
    const bool installer = IsExeName(o.output);
    CheckBuildOptions(o, installer);
    const TextEncoding textEncoding = ParseTextEncoding(o.textEncoding, "--text-encoding");
    const Bytes salt = LoadSalt(o.saltFile);
    // The stub is checked before the work of compressing; the uninstaller
    // program lies beside it.
    InstallerStub stub;
    if (installer) stub = LoadInstallerStub(o.stubFile);
    else if (o.uninstall) stub.path = ResolveStub(o.stubFile);

    PackageInputs in = PackageInputsFromOptions(o, textEncoding, stub.path);
    const ArchiveCompression compression = ParseCompression(o.compression, installer);
    const int effort = ParseLevel(o.level, compression);
    SetCoreCount(ParseThreads(o.threads));
    EnableProgress(o.progress || StderrIsTerminal(), StderrIsTerminal());
    std::size_t memberCount = 0;
    in.Set(PackageField::Archive, MakeArchive(o, compression, effort, &memberCount),
           "the archive made from " + FilesOrigin(o));

    const Bytes package = AssembleCheckedPackage(in.contents, in.sources, ByteSpan(salt));
    std::string iconNote;
    Bytes result;
    if (installer) {
        result = MakeFinishedInstaller(stub, package, FilesOrigin(o), o.Exe(), PathFromUtf8(o.output), o.signCommand,
                                       &iconNote);
    } else if (package.size() > kMaxPackageSize) {
        throw InputError("the package of " + std::to_string(package.size()) +
                         " bytes is too large for the installer (at most 2 GiB)");
    }
    const Bytes& written = installer ? result : package;
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(written), installer);
    ReportBuild(o, installer, written, package, in.Field(PackageField::Archive), compression, effort, memberCount,
                iconNote, out);
    return 0;
}

}  // namespace zipsetup::pack
