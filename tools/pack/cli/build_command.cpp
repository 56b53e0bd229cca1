// zipsetup-pack build: a folder or ZIP plus texts and pictures become a
// setup package, written raw or as an installer. The steps: the checks
// that need no work, the fields from the options (package_inputs.h), the
// archive (package_archive.h), the package checked as the installer reads
// it, then the executable (exe/) and its signature.
#include <cstdio>
#include <filesystem>

#include "common/utf8.h"
#include "package/archive_form.h"
#include "package/setup_package.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/cli/package_archive.h"
#include "tools/pack/cli/package_inputs.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/installer_limit.h"
#include "tools/pack/exe/package_uninstaller.h"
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

void CheckSoftwareName(const std::string& name) {
    const std::string problem = FolderNameProblem(name);
    if (!problem.empty())
        throw InputError("--name \"" + (IsValidUtf8(name) ? name : std::string("?")) +
                         "\": the software's name is also the name of its folder on Windows, and " + problem);
}

}  // namespace

int RunBuild(const BuildOptions& o, std::ostream& out) {
    if (!o.softwareFolder.empty() + !o.filesFolder.empty() + !o.zipFile.empty() != 1)
        throw InputError("give the software's files with exactly one of --folder DIR (the software's own folder), "
                         "--files DIR and --zip FILE (installed as they are)");
    CheckSoftwareName(o.name);
    const TextEncoding textEncoding = ParseTextEncoding(o.textEncoding, "--text-encoding");
    const Bytes salt = LoadSalt(o.saltFile);
    const bool installer = IsExeName(o.output);
    // --version also becomes the uninstall entry's, in a raw package too.
    if (installer || o.uninstall) CheckExeDetails(o.Exe());
    if (!o.signCommand.empty()) CheckSignCommand(o.signCommand);
    if (!o.uninstall && !o.uninstallerFile.empty())
        throw InputError("--uninstaller-file " + o.uninstallerFile + ": only with --uninstall");
    // The stub is checked before the work of compressing.
    Bytes stub;
    std::string stubShown;
    std::filesystem::path stubPath;
    if (installer || o.uninstall) stubPath = ResolveStub(o.stubFile);
    if (installer) {
        stubShown = PathToUtf8(stubPath);
        stub = ReadWholeFile(stubPath, "--stub");
    }

    PackageInputs in = PackageInputsFromOptions(o, textEncoding, stubPath);
    const ArchiveCompression compression = ParseCompression(o.compression, installer);
    const int effort = ParseLevel(o.level, compression);
    SetCoreCount(ParseThreads(o.threads));
    EnableProgress(o.progress || StderrIsTerminal(), StderrIsTerminal());
    std::size_t memberCount = 0;
    in.Set(PackageField::Archive, MakeArchive(o, compression, effort, &memberCount),
           "the archive made from " + FilesOrigin(o));

    const Bytes package = AssembleCheckedPackage(in.contents, in.sources, ByteSpan(salt));
    if (installer) CheckInstallerPackageSize(package.size(), FilesOrigin(o));
    if (package.size() > kMaxPackageSize)
        throw InputError("the package of " + std::to_string(package.size()) +
                         " bytes is too large for the installer (at most 2 GiB)");
    Bytes embedded;
    std::string iconNote;
    if (installer)
        embedded = MakeInstaller(stub, stubShown, package, o.Exe(), PathToUtf8(PathFromUtf8(o.output).filename()),
                                 &iconNote);
    // Signed last: nothing changes the installer after its signature.
    if (installer && !o.signCommand.empty())
        embedded = SignBytes(o.signCommand, ByteSpan(embedded), PathFromUtf8(o.output), "the installer");
    const Bytes& result = installer ? embedded : package;
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(result), installer);
    const ByteSpan archive = in.Field(PackageField::Archive);
    const bool solid = IsSolidArchive(archive);
    char summary[160];
    std::snprintf(summary, sizeof summary, " (%s, level %d) in %zu members, %.1f s\n", solid ? "solid" : "deflate",
                  solid ? effort : (compression == ArchiveCompression::kSolid ? kDefaultDeflateLevel : effort),
                  memberCount, BuildSeconds());
    out << "wrote " << o.output << ": " << (installer ? "installer" : "package") << " of " << result.size()
        << " bytes; package " << package.size() << " bytes, archive " << archive.size << " bytes" << summary;
    if (!iconNote.empty()) out << "note: " << iconNote << "\n";
    return 0;
}

int RunUninstallerExport(const BuildOptions& o, std::ostream& out) {
    CheckSoftwareName(o.name);
    CheckExeDetails(o.Exe());
    const Bytes uninstaller = MakePackageUninstaller(o.name, o.Exe(), o.scope == kUserScope,
                                                     ByteSpan(BinaryFile(o.iconFile, "--icon")), ResolveStub(o.stubFile));
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(uninstaller), true);
    out << "wrote " << o.output << ": the uninstaller of " << uninstaller.size()
        << " bytes, unsigned; sign it and give it back with build --uninstaller-file\n";
    return 0;
}

}  // namespace zipsetup::pack
