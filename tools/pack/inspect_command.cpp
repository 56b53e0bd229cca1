// zipsetup-pack inspect: what the installer would make of a package, read
// with the installer's own package code.
#include <nlohmann/json.hpp>

#include "package/md5.h"
#include "package/pe_sections.h"
#include "package/setup_package.h"
#include "platform/codepage.h"
#include "tools/pack/archive_listing.h"
#include "tools/pack/commands.h"
#include "tools/pack/file_io.h"
#include "tools/pack/host_glue.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/signature_report.h"
#include "tools/pack/stub_and_salt.h"

namespace zipsetup::pack {
namespace {

// Used by the text report; the JSON report gives the outcome as "valid" instead. The last return
// catches a value outside the enum.
const char* VerdictName(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::Accepted: return "accepted";
        case PackageVerdict::DigestMismatch: return "refused: the digest does not match";
        case PackageVerdict::ArchiveMissing: return "refused: the archive field is empty";
    }
    return "?";
}

// Exactly one of the two pointers is set, and the reports test `text` to tell which. Both point
// into a PackageFields object and own nothing.
struct Field {
    const char* key;
    const Text* text;       // a text field, or
    const ByteSpan* bytes;  // a byte array
};

std::vector<Field> FieldsOf(const PackageFields& f) {
    return {
        {"licenseTitle", &f.licenseTitle, nullptr},   {"licenseText", &f.licenseText, nullptr},
        {"iconBytes", nullptr, &f.iconBytes},         {"coverBytes", nullptr, &f.coverBytes},
        {"packageBytes", nullptr, &f.archive},        {"setupTitle", &f.setupTitle, nullptr},
        {"setupText", &f.setupText, nullptr},         {"runAfterInstall", &f.runAfterInstall, nullptr},
        {"processesToEnd", &f.processesToEnd, nullptr}, {"shortcutSpec", &f.shortcutSpec, nullptr},
        {"softwareName", &f.softwareName, nullptr},   {"errorPageUrl", &f.errorPageUrl, nullptr},
    };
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
        origin = package.empty() ? std::string("installer without a ") + kPackageSectionName + " section"
                                 : std::string("installer, section ") + kPackageSectionName;
    }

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

    if (o.json) {
        nlohmann::ordered_json json;
        for (const Field& field : FieldsOf(fields)) {
            if (field.text)
                json[field.key] = GbkToUtf8(*field.text);
            else if (o.fieldDigests)
                json[field.key] = {{"size", field.bytes->size}, {"md5", Md5Text(*field.bytes)}};
            else
                json[field.key] = {{"size", field.bytes->size}};
        }
        json["valid"] = valid;
        json["digest"] = evaluation.computedDigest;
        json["storedDigest"] = GbkToUtf8(evaluation.parts.storedDigest);
        if (!valid) json["refusal"] = GbkToUtf8(refusal);
        bool readable = false;
        json["members"] = ArchiveListingJson(ListArchive(fields.archive, &readable));
        if (installer) ReportSignature(FindCertificateTable(file), &json);
        out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        out << "file: " << o.file << " (" << origin << ", " << package.size << " bytes)\n";
        if (installer) ReportSignature(FindCertificateTable(file), out);
        out << "verdict: " << VerdictName(evaluation.verdict) << "\n";
        out << "digest: " << evaluation.computedDigest << "\n";
        out << "storedDigest: " << GbkToUtf8(evaluation.parts.storedDigest) << "\n";
        for (const Field& field : FieldsOf(fields)) {
            if (field.text)
                out << field.key << ": " << GbkToUtf8(*field.text) << "\n";
            else {
                out << field.key << ": " << field.bytes->size << " bytes";
                if (o.fieldDigests) out << ", md5 " << Md5Text(*field.bytes);
                out << "\n";
            }
        }
        if (!valid) out << "refusal:\n" << GbkToUtf8(refusal) << "\n";
        if (o.list) {
            bool readable = false;
            const std::vector<ListedMember> members = ListArchive(fields.archive, &readable);
            out << "members: " << members.size() << (readable ? "" : " (the archive cannot be read to its end)")
                << "\n";
            PrintArchiveListing(members, out);
        }
    }
    return valid ? 0 : 1;
}

}  // namespace zipsetup::pack
