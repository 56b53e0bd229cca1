// zipsetup-pack build: a folder or ZIP plus texts and pictures become a
// setup package, written raw or as an installer.
#include <cstdio>
#include <filesystem>

#include "common/utf8.h"
#include "package/archive_form.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "platform/codepage.h"
#include "tools/pack/commands.h"
#include "tools/pack/file_io.h"
#include "tools/pack/host_glue.h"
#include "tools/pack/input_checks.h"
#include "tools/pack/notices.h"
#include "tools/pack/installer_exe.h"
#include "tools/pack/installer_limit.h"
#include "tools/pack/member_times.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/solid_archive.h"
#include "tools/pack/package_checks.h"
#include "tools/pack/package_uninstaller.h"
#include "tools/pack/sign_command.h"
#include "tools/pack/pack_progress.h"
#include "tools/pack/stub_and_salt.h"
#include "tools/pack/text_encoding.h"
#include "tools/pack/text_input.h"
#include "tools/pack/usable_cores.h"
#include "tools/pack/zip_compress.h"
#include "tools/pack/zip_from_folder.h"
#include "tools/pack/zip_names.h"
#include "tools/pack/zip_rewrite.h"
#include "tools/pack/window_icon_sizes.h"
#include "tools/pack/zip_writer.h"

namespace zipsetup::pack {
namespace {

// A raw package is read back as one array of a 32-bit signed size; an
// installer's package has the lower limit of installer_limit.h.
constexpr std::size_t kMaxPackageSize = 0x7FFF0000;

// `contents` and `sources` share one index, the PackageField number, so a field's bytes and the
// option they came from can be looked up together. `memberCount` is filled by MakeArchive through
// a pointer and serves the closing summary.
struct PackageInputs {
    PackageContents contents;
    FieldSources sources;
    std::size_t memberCount = 0;

    // Both arrays are written in one call so that they cannot drift apart. A second Set of the
    // same field replaces the first, and the order in which fields are set does not affect where
    // they land.
    void Set(PackageField field, Bytes content, std::string source) {
        contents.fields[static_cast<int>(field)] = std::move(content);
        sources[static_cast<int>(field)] = std::move(source);
    }
};

// Where the software's files come from, as the option that gave them.
std::string FilesOrigin(const BuildOptions& o) {
    // Tests the options in the order MakeArchive does, so the origin shown is the source used. It
    // relies on RunBuild having refused anything but exactly one source: with none set it would
    // fall through to "--zip " and an empty name.
    if (!o.softwareFolder.empty()) return "--folder " + o.softwareFolder;
    return o.filesFolder.empty() ? "--zip " + o.zipFile : "--files " + o.filesFolder;
}

// The program to start and the shortcut target are looked for among the
// members; a miss is only a warning, as the program may come from elsewhere.
void WarnAboutProgramPaths(const BuildOptions& options, const std::vector<ZipMember>& members) {
    // A text that does not convert ends the function silently. RunBuild has already put both
    // values through ArgumentText, with the option named, before MakeArchive gets here.
    Text run, shortcut;
    if (!Utf8ToGbk(options.runAfterInstall, &run) || !Utf8ToGbk(options.shortcutSpec, &shortcut)) return;
    for (const std::string& warning : ProgramPathWarnings(run, shortcut, members)) Warning(warning);
}

// The label passed along names the option and its value, as in --name "demo". A value that is not
// valid UTF-8 is shown as "?", so that the label itself stays valid UTF-8.
Text ArgumentText(const std::string& value, const std::string& option) {
    return Utf8TextToGbk(value, option + " \"" + (IsValidUtf8(value) ? value : std::string("?")) + "\"");
}

// Gathers the members from the one source given, adjusts and checks them, then writes a ZIP or a
// solid stream. The form returned can differ from `compression`, as a solid request may fall back
// to deflate, so a caller has to ask the bytes which form they have.
Bytes MakeArchive(const BuildOptions& options, ArchiveCompression compression, int effort, std::size_t* memberCount) {
    const bool solid = compression == ArchiveCompression::kSolid;
    // For a solid archive the effort belongs to MakeSolidArchive, not to the single members. The
    // two scales also differ (solid ends at 9, deflate at 12), so `effort` must not be passed on
    // as a member's level here.
    const int level = solid ? kStoreForSolid : effort;
    std::vector<ZipMember> members;
    const std::string origin = FilesOrigin(options);
    const std::optional<std::int64_t> epoch = SourceDateEpoch();
    if (!options.softwareFolder.empty()) {
        members = MembersFromSoftwareFolder(PathFromUtf8(options.softwareFolder),
                                            ArgumentText(options.name, "--name"), level);
    } else if (!options.filesFolder.empty()) {
        members = MembersFromFolder(PathFromUtf8(options.filesFolder), level);
    } else {
        // No level is passed here, unlike in the folder branches: with deflate, --level does not
        // reach the members of a given ZIP.
        members = MembersFromZip(ReadWholeFile(PathFromUtf8(options.zipFile), "--zip"), origin);
        // Only a ZIP needs this step. A count of 0 skips the notice; 1 reads "1 folder entry" and
        // 3 reads "3 folder entries".
        if (const std::size_t added = AddMissingFolderEntries(&members))
            Notice(origin + ": added " + std::to_string(added) + " folder " + (added == 1 ? "entry" : "entries") +
                   " the archive lacks (made file by file), as the installer makes folders only from their "
                   "entries");
    }
    // Done once, ahead of both WriteZip and MakeSolidArchive, so that either form carries the
    // clamped times. Without an epoch the members keep the times they were gathered with.
    if (epoch) ClampMemberTimes(*epoch, &members);
    // Comes after the missing folder entries are added, so that the check, the warnings and the
    // member count cover those entries too.
    CheckArchiveMembers(members, origin);
    const std::string loose = MembersOutsideAnyFolderWarning(members, origin, options.filesFolder, options.name);
    if (!loose.empty()) Warning(loose);
    WarnAboutProgramPaths(options, members);
    *memberCount = members.size();
    if (!solid) return WriteZip(members);
    // These two steps prepare the list in place for MakeSolidArchive and so must precede it.
    // Members from a ZIP were gathered without kStoreForSolid, which is why storing is a step of
    // its own here.
    StoreMembers(&members, origin);
    OrderForSolid(&members);
    Bytes stream = MakeSolidArchive(members, effort);
    // An empty stream is no failure but the signal to fall back to a deflate ZIP.
    if (!stream.empty()) return stream;
    // Rare: the stream's bytes hold a marker of the container.
    Notice(origin + ": the solid archive would hold a package marker; packed with --compression deflate instead");
    // `effort` was chosen on the solid scale and is dropped here: a build with --level 3 that
    // falls back is deflated at kDefaultDeflateLevel. The members stay in the order OrderForSolid
    // gave them.
    for (ZipMember& member : members) {
        // The data is moved out first because CompressMemberData takes both the bytes and the
        // member they came from; moving also spares a copy of each file.
        Bytes data = std::move(member.data);
        CompressMemberData(std::move(data), &member, kDefaultDeflateLevel);
    }
    return WriteZip(members);
}

// An empty path means the option was not given and yields an empty text without reading anything.
// Otherwise the file is decoded to UTF-8, normalised, and only then converted to GBK, so
// normalising works on one encoding whatever the file used.
Text TextFile(const std::string& path, const std::string& option, TextEncoding encoding) {
    if (path.empty()) return Text();
    const std::string shown = option + " " + path;
    const DecodedText decoded = DecodeTextFile(ReadWholeFile(PathFromUtf8(path), option), encoding, shown);
    if (decoded.guessed) Notice(shown + ": read as " + decoded.encodingName);
    return Utf8TextToGbk(NormaliseTextFile(decoded.utf8), shown);
}

Bytes BinaryFile(const std::string& path, const std::string& option) {
    return path.empty() ? Bytes() : ReadWholeFile(PathFromUtf8(path), option);
}

// FolderNameProblem returns the rest of the sentence, or an empty string for a usable name. Both
// RunBuild and RunUninstallerExport call this before they read or build anything.
void CheckSoftwareName(const std::string& name) {
    const std::string problem = FolderNameProblem(name);
    if (!problem.empty())
        throw InputError("--name \"" + (IsValidUtf8(name) ? name : std::string("?")) +
                         "\": the software's name is also the name of its folder on Windows, and " + problem);
}

// The uninstall field of --uninstall: --version and --publisher in GBK as
// the entry's DisplayVersion and Publisher. A text holding a marker of the
// field's parts would read back as another text, and is refused.
Bytes UninstallField(const BuildOptions& o) {
    UninstallSettings settings;
    settings.enabled = true;
    settings.displayVersion = ArgumentText(o.version, "--version");
    settings.publisher = ArgumentText(o.publisher, "--publisher");
    const Text content = UninstallFieldContent(settings);
    // The content is parsed again and the publisher compared with what went in. This finds a text
    // that would be cut at a tag without keeping a second list of the tags here.
    const UninstallSettings readBack = ReadUninstallSettings(content);
    if (readBack.publisher != settings.publisher)
        throw InputError("--publisher \"" + o.publisher +
                         "\": with --uninstall it may not hold a tag of the uninstall field (<显示版本>, <发布者> and "
                         "their ends), which the installer would cut it at");
    // A missing version is only a warning: the field is still written, with an empty display
    // version.
    if (o.version.empty())
        Warning("--uninstall without --version: the uninstall entry will show no version (DisplayVersion)");
    return content;
}

// Gives "--icon app.ico" for a file that was named and plain "--icon" for one that was not, so
// that no message ends in a stray space.
std::string Source(const std::string& option, const std::string& value) {
    return value.empty() ? option : option + " " + value;
}

}  // namespace

// Runs from cheap to costly: option checks, fields, archive, assembled package, executable,
// signature, output file. Its own refusals are thrown as InputError, so 0 is the only value
// returned.
int RunBuild(const BuildOptions& o, std::ostream& out) {
    // The three tests are added as 0 or 1. --folder with --zip gives 2 and no source gives 0, and
    // both are refused. FilesOrigin and MakeArchive depend on this.
    if (!o.softwareFolder.empty() + !o.filesFolder.empty() + !o.zipFile.empty() != 1)
        throw InputError("give the software's files with exactly one of --folder DIR (the software's own folder), "
                         "--files DIR and --zip FILE (installed as they are)");
    CheckSoftwareName(o.name);
    const TextEncoding textEncoding = ParseTextEncoding(o.textEncoding, "--text-encoding");
    // Used only when the package is assembled, but loaded now so that trouble with the file shows
    // before the long work.
    const Bytes salt = LoadSalt(o.saltFile);
    // The output's name alone decides the form: setup.exe becomes an installer, and another ending
    // gives the raw package.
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
    // A raw package with --uninstall needs the path too, since MakePackageUninstaller takes it. A
    // raw package without it leaves the path empty and needs no stub at all.
    if (installer || o.uninstall) stubPath = ResolveStub(o.stubFile);
    if (installer) {
        stubShown = PathToUtf8(stubPath);
        stub = ReadWholeFile(stubPath, "--stub");
    }

    PackageInputs in;
    in.Set(PackageField::LicenseTitle, ArgumentText(o.licenseTitle, "--license-title"), "--license-title");
    in.Set(PackageField::LicenseText, TextFile(o.licenseFile, "--license", textEncoding),
           Source("--license", o.licenseFile));
    in.Set(PackageField::SetupTitle, ArgumentText(o.noticeTitle, "--notice-title"), "--notice-title");
    in.Set(PackageField::SetupText, TextFile(o.noticeFile, "--notice", textEncoding),
           Source("--notice", o.noticeFile));
    std::string markedSizes;
    // The marked icon is what gets stored, so CheckIcon below and the uninstaller further down
    // both work on the bytes that go into the package.
    in.Set(PackageField::Icon, MarkWindowIconSizes(BinaryFile(o.iconFile, "--icon"), &markedSizes),
           Source("--icon", o.iconFile));
    if (!markedSizes.empty())
        Notice("--icon " + o.iconFile + ": its " + markedSizes + " images are many-coloured, which an icon "
               "directory counts as 0 colours; their count is set to 255 so that the installer's window shows "
               "them rather than the file's last image");
    CheckIcon(in.contents.fields[static_cast<int>(PackageField::Icon)], Source("--icon", o.iconFile));
    in.Set(PackageField::Cover, BinaryFile(o.coverFile, "--cover"), Source("--cover", o.coverFile));
    CheckCover(in.contents.fields[static_cast<int>(PackageField::Cover)], Source("--cover", o.coverFile));
    in.Set(PackageField::RunAfterInstall, ArgumentText(o.runAfterInstall, "--run"), "--run");
    std::vector<std::string> processWarnings;
    // The normalised list, not the option's raw text, is what is converted and stored.
    const std::string processes = NormaliseProcessList(o.processesToEnd, &processWarnings);
    for (const std::string& warning : processWarnings) Warning(warning);
    in.Set(PackageField::ProcessesToEnd, ArgumentText(processes, "--end-processes"), "--end-processes");
    in.Set(PackageField::ShortcutSpec, ArgumentText(o.shortcutSpec, "--shortcut"), "--shortcut");
    in.Set(PackageField::SoftwareName, ArgumentText(o.name, "--name"), "--name");
    in.Set(PackageField::ErrorPageUrl, ArgumentText(o.errorPageUrl, "--error-url"), "--error-url");
    // Has to follow the Icon field, which is read back here for the uninstaller's own icon.
    if (o.uninstall) {
        in.Set(PackageField::Uninstall, UninstallField(o), "--uninstall (--version, --publisher)");
        // The uninstaller is made even when --uninstaller-file is given, because FinalUninstaller
        // receives the made image as an argument beside the options.
        const Bytes uninstaller = FinalUninstaller(
            o, MakePackageUninstaller(o, ByteSpan(in.contents.fields[static_cast<int>(PackageField::Icon)]),
                                      stubPath));
        // Compression comes after FinalUninstaller, as a signature belongs to the executable
        // itself and not to its compressed form.
        in.Set(PackageField::Uninstaller, CompressUninstaller(ByteSpan(uninstaller)), "the uninstaller");
    }
    in.Set(PackageField::CoverUrl, ArgumentText(o.coverUrl, "--cover-url"), "--cover-url");
    // Only the user scope is stored. "machine" and an empty option both leave the field unset, so
    // they give the same package. The comparison is exact: "Machine" is refused.
    if (o.scope == kUserScope) {
        in.Set(PackageField::Scope, kUserScope, "--scope");
    } else if (!o.scope.empty() && o.scope != "machine") {
        throw InputError("--scope takes machine or user, not \"" + o.scope + "\"");
    }
    // The default form depends on whether an installer is made, and the levels allowed depend on
    // the form, so these two lines cannot be swapped.
    const ArchiveCompression compression = ParseCompression(o.compression, installer);
    const int effort = ParseLevel(o.level, compression);
    // Neither the core count nor the progress setting is passed to MakeArchive, so both must be
    // set before it runs.
    SetCoreCount(ParseThreads(o.threads));
    EnableProgress(o.progress || StderrIsTerminal(), StderrIsTerminal());
    in.Set(PackageField::Archive, MakeArchive(o, compression, effort, &in.memberCount),
           "the archive made from " + FilesOrigin(o));

    const Bytes package = AssembleCheckedPackage(in.contents, in.sources, ByteSpan(salt));
    if (installer) CheckInstallerPackageSize(package.size(), FilesOrigin(o));
    // The limit is 2,147,418,112 bytes, 65,536 below 2^31; a package of exactly that size still
    // passes. An installer has already met its own lower limit above.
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
    // Binds to one of the two buffers without copying it, which matters for packages near the
    // limit. Both must outlive the write and the summary.
    const Bytes& result = installer ? embedded : package;
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(result), installer);
    const ByteSpan archive(in.contents.fields[static_cast<int>(PackageField::Archive)]);
    // Asked of the finished bytes rather than of `compression`, because MakeArchive may have
    // fallen back to deflate.
    const bool solid = IsSolidArchive(archive);
    char summary[160];
    // Three cases for the level: a solid archive shows `effort`, a solid request that fell back
    // shows kDefaultDeflateLevel, and a deflate request shows `effort`.
    std::snprintf(summary, sizeof summary, " (%s, level %d) in %zu members, %.1f s\n", solid ? "solid" : "deflate",
                  solid ? effort : (compression == ArchiveCompression::kSolid ? kDefaultDeflateLevel : effort),
                  in.memberCount, BuildSeconds());
    out << "wrote " << o.output << ": " << (installer ? "installer" : "package") << " of " << result.size()
        << " bytes; package " << package.size() << " bytes, archive " << archive.size << " bytes" << summary;
    if (!iconNote.empty()) out << "note: " << iconNote << "\n";
    return 0;
}

// Makes the uninstaller alone, with no package, so only the name and the executable's details are
// checked. The result is written as made: --sign-command is not run here.
int RunUninstallerExport(const BuildOptions& o, std::ostream& out) {
    CheckSoftwareName(o.name);
    CheckExeDetails(o.Exe());
    // The icon's bytes are a temporary that lives until the end of this statement, which covers
    // the whole call. Splitting the statement would need a named buffer for the span to point
    // into.
    const Bytes uninstaller =
        MakePackageUninstaller(o, ByteSpan(BinaryFile(o.iconFile, "--icon")), ResolveStub(o.stubFile));
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(uninstaller), true);
    out << "wrote " << o.output << ": the uninstaller of " << uninstaller.size()
        << " bytes, unsigned; sign it and give it back with build --uninstaller-file\n";
    return 0;
}

// Puts a finished package behind a stub without rebuilding it: the package's bytes go to
// MakeInstaller as read, and the result is written without a signing step.
int RunEmbed(const EmbedOptions& o, std::ostream& out) {
    // Refused by its size on disk before it is read.
    std::error_code ec;
    // On failure this overload sets `ec` and returns the largest value of its type. Without the
    // test of `ec`, a missing file would be reported as too large; with it, the path goes on to
    // ReadWholeFile.
    const std::uintmax_t packageFileSize = std::filesystem::file_size(PathFromUtf8(o.packageFile), ec);
    if (!ec) CheckInstallerPackageSize(packageFileSize, "--package " + o.packageFile);
    const Bytes package = ReadWholeFile(PathFromUtf8(o.packageFile), "--package");
    const std::filesystem::path stubPath = ResolveStub(o.stubFile);
    const Bytes stub = ReadWholeFile(stubPath, "--stub");
    CheckExeDetails(o.exe);
    std::string iconNote;
    const Bytes installer = MakeInstaller(stub, PathToUtf8(stubPath), package, o.exe,
                                          PathToUtf8(PathFromUtf8(o.output).filename()), &iconNote);
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(installer), true);
    out << "wrote " << o.output << ": installer of " << installer.size() << " bytes with a package of "
        << package.size() << " bytes\n";
    if (!iconNote.empty()) out << "note: " << iconNote << "\n";
    return 0;
}

}  // namespace zipsetup::pack
