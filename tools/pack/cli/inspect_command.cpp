// zipsetup-pack inspect: what the installer would make of a package, read
// with the installer's own package code.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "common/text.h"
#include "package/archive_form.h"
#include "package/md5.h"
#include "package/pe_sections.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "platform/codepage.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/exe/signature_report.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/exe/version_details.h"
#include "tools/pack/publish/installer_facts.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/zip/archive_listing.h"

namespace zipsetup::pack {
namespace {

const char* VerdictName(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::Accepted: return "accepted";
        case PackageVerdict::DigestMismatch: return "refused: the digest does not match";
        case PackageVerdict::ArchiveMissing: return "refused: the archive field is empty";
    }
    return "?";
}

// Every field as inspect shows it, by its kind: a text, a size (and a
// digest), a flag's word. The uninstall field and the uninstaller have
// reports of their own.
struct ShownField {
    const char* key;
    const Text* text = nullptr;         // a text field, or
    const ByteSpan* bytes = nullptr;    // a byte array, or
    const char* word = nullptr;         // a flag's word
};

std::vector<ShownField> ShownFields(const PackageFields& fields) {
    struct Visitor {
        std::vector<ShownField>* shown;
        bool Own(const PackageFieldMarkers& row) const {
            return row.field == PackageField::Uninstall || row.field == PackageField::Uninstaller;
        }
        void operator()(const PackageFieldMarkers& row, const Text& text) const {
            if (!Own(row)) shown->push_back({row.inspectKey, &text});
        }
        void operator()(const PackageFieldMarkers& row, const ByteSpan& bytes) const {
            if (!Own(row)) shown->push_back({row.inspectKey, nullptr, &bytes});
        }
        void operator()(const PackageFieldMarkers& row, bool on) const {
            shown->push_back({row.inspectKey, nullptr, nullptr, on ? row.onWord : row.offWord});
        }
    };
    std::vector<ShownField> shown;
    VisitPackageFields(fields, Visitor{&shown});
    return shown;
}

// The archive field's form and sizes: as stored in the package, as the
// installer writes it to disk (the solid form decompressed), and the files.
struct ArchiveReport {
    bool solid = false;
    bool damaged = false;  // a solid stream that does not decompress
    std::uint64_t stored = 0, written = 0, files = 0;
    std::vector<ListedMember> members;
    bool readable = false;
};

ArchiveReport ReportArchive(ByteSpan field) {
    ArchiveReport r;
    r.solid = IsSolidArchive(field);
    r.stored = field.size;
    Bytes unpacked;
    if (r.solid) {
        try {
            unpacked = DecompressSolid(field, "the archive");
        } catch (const std::exception&) {
            r.damaged = true;
        }
    }
    const ByteSpan zip = r.solid ? ByteSpan(unpacked) : field;
    r.written = zip.size;
    r.members = ListArchive(zip, &r.readable);
    for (const ListedMember& m : r.members) r.files += m.size;
    return r;
}

std::string Ratio(std::uint64_t part, std::uint64_t whole) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %%", whole ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return buffer;
}

const char* FormName(const ArchiveReport& r) {
    return r.damaged ? "solid (damaged XZ stream)" : r.solid ? "solid (XZ stream of a ZIP archive, members stored)"
                                                             : "deflate (ZIP archive)";
}

// The software's programs and libraries that carry no signature (a store
// asks for every one signed); none listed for a package that is refused or
// whose archive cannot be read.
std::vector<std::string> UnsignedPeFiles(bool valid, ByteSpan archiveField, const std::string& origin) {
    std::vector<std::string> paths;
    if (!valid) return paths;
    try {
        for (const InstalledPeFile& file : PayloadPeFiles(archiveField, origin))
            if (!file.hasSignature) paths.push_back(file.path);
    } catch (const InputError&) {
        // The archive report below says it cannot be read.
    }
    return paths;
}

}  // namespace

int RunInspect(const InspectOptions& o, std::ostream& out) {
    const std::filesystem::path path = PathFromUtf8(o.file);
    // Read in place: the digest is the one pass over the package's bytes
    // (the field digests, when asked for, a second).
    const FileView fileView = ViewWholeFile(path, "the file");
    const ByteSpan file = fileView.bytes();
    const Bytes salt = LoadSalt(o.saltFile);

    // An installer carries the package in its section; anything else is
    // taken as a raw package.
    const bool installer = file.size >= 2 && file[0] == 'M' && file[1] == 'Z';
    ByteSpan package = file;
    std::string origin = "raw package";
    if (installer) {
        std::string why;
        if (!IsPeImage(file, &why)) throw InputError(o.file + ": begins with \"MZ\" but " + why);
        package = FindSectionInFile(file, kPackageSectionName);
        // Any other program: nothing of it is a package, and a report of
        // default texts and a digest that does not match would only mislead.
        if (package.empty())
            throw InputError(o.file + ": not an installer: no package section (" + kPackageSectionName +
                             "); inspect reads installers made by zipsetup-pack build or embed, and raw packages");
        origin = std::string("installer, section ") + kPackageSectionName;
    }
    if (!installer && FindBytes(file, InstallDataStartMarker()) == -1 && FindBytes(file, DigestStartMarker()) == -1)
        throw InputError(o.file + ": not an installer and not a setup package: no package section and no install "
                                  "data");
    const VersionStrings versionDetails = installer ? ExecutableVersionStrings(file) : VersionStrings();

    const PackageEvaluation evaluation = EvaluateSetupPackage(package, ByteSpan(salt));
    const bool valid = evaluation.verdict == PackageVerdict::Accepted;
    // The fields as the installer would read them, shown even when it would
    // refuse the package, to help find out why.
    const PackageFields fields = valid ? evaluation.fields : ReadPackageFields(evaluation.parts.installData);
    // The box names the executable file in GBK, as the installer has it.
    Text executableName;
    if (!Utf8ToGbk(PathToUtf8(path.filename()), &executableName)) executableName = "?";
    const Text refusal =
        valid ? Text() : BrokenPackageMessage(evaluation.verdict, executableName, evaluation.computedDigest);

    const UninstallSettings uninstall = ReadUninstallSettings(fields.uninstall);

    if (o.json) {
        nlohmann::ordered_json json;
        for (const ShownField& field : ShownFields(fields)) {
            if (field.text)
                json[field.key] = GbkToUtf8(*field.text);
            else if (field.word)
                json[field.key] = field.word;
            else if (o.fieldDigests)
                json[field.key] = {{"size", field.bytes->size}, {"md5", Md5Text(*field.bytes)}};
            else
                json[field.key] = {{"size", field.bytes->size}};
        }
        if (!fields.uninstaller.empty()) {
            const Bytes image = DecompressUninstaller(fields.uninstaller);
            json["uninstaller"] = {{"size", image.size()},
                                   {"signed", FindCertificateTable(ByteSpan(image)).present}};
        }
        json["uninstall"] = {{"enabled", uninstall.enabled},
                             {"displayVersion", GbkToUtf8(uninstall.displayVersion)},
                             {"publisher", GbkToUtf8(uninstall.publisher)}};
        json["versionDetails"] = nlohmann::ordered_json::object();
        for (const auto& [key, value] : versionDetails) json["versionDetails"][key] = value;
        json["valid"] = valid;
        json["digest"] = evaluation.computedDigest;
        json["storedDigest"] = GbkToUtf8(evaluation.parts.storedDigest);
        if (!valid) json["refusal"] = GbkToUtf8(refusal);
        const ArchiveReport archive = ReportArchive(fields.archive);
        json["archive"] = {{"form", archive.solid ? "solid" : "deflate"}, {"damaged", archive.damaged},
                           {"storedSize", archive.stored}, {"writtenSize", archive.written},
                           {"filesSize", archive.files}};
        json["members"] = ArchiveListingJson(archive.members);
        json["unsignedPeFiles"] = UnsignedPeFiles(valid, fields.archive, o.file);
        if (installer) ReportSignature(FindCertificateTable(file), &json);
        out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        out << "file: " << o.file << " (" << origin << ", " << package.size << " bytes)\n";
        if (installer) ReportSignature(FindCertificateTable(file), out);
        out << "verdict: " << VerdictName(evaluation.verdict) << "\n";
        out << "digest: " << evaluation.computedDigest << "\n";
        out << "storedDigest: " << GbkToUtf8(evaluation.parts.storedDigest) << "\n";
        for (const ShownField& field : ShownFields(fields)) {
            if (field.text) {
                out << field.key << ": " << GbkToUtf8(*field.text) << "\n";
            } else if (field.word) {
                out << field.key << ": " << field.word << "\n";
            } else {
                out << field.key << ": " << field.bytes->size << " bytes";
                if (o.fieldDigests) out << ", md5 " << Md5Text(*field.bytes);
                out << "\n";
            }
        }
        if (!fields.uninstaller.empty()) {
            const Bytes image = DecompressUninstaller(fields.uninstaller);
            out << "uninstaller: " << image.size() << " bytes ("
                << (FindCertificateTable(ByteSpan(image)).present ? "signed" : "unsigned") << "), "
                << fields.uninstaller.size << " bytes in the package\n";
        }
        out << "uninstall: "
            << (uninstall.enabled ? "on, displayVersion \"" + GbkToUtf8(uninstall.displayVersion) +
                                        "\", publisher \"" + GbkToUtf8(uninstall.publisher) + "\""
                                  : std::string("off"))
            << "\n";
        if (installer) {
            out << "versionDetails:" << (versionDetails.empty() ? " none" : "") << "\n";
            for (const auto& [key, value] : versionDetails) out << "  " << key << ": " << value << "\n";
        }
        if (!valid) out << "refusal:\n" << GbkToUtf8(refusal) << "\n";
        const ArchiveReport archive = ReportArchive(fields.archive);
        out << "archive: " << FormName(archive) << "; " << archive.stored << " bytes stored, " << archive.files
            << " bytes of files (" << Ratio(archive.stored, archive.files) << "), written to disk as "
            << archive.written << " bytes\n";
        const std::vector<std::string> unsignedFiles = UnsignedPeFiles(valid, fields.archive, o.file);
        out << "unsigned PE files: " << unsignedFiles.size() << "\n";
        for (const std::string& file : unsignedFiles) out << "  " << file << "\n";
        if (o.list) {
            out << "members: " << archive.members.size()
                << (archive.readable ? "" : " (the archive cannot be read to its end)") << "\n";
            PrintArchiveListing(archive.members, out);
        }
    }
    return valid ? 0 : 1;
}

}  // namespace zipsetup::pack
