/*
 * Builds the option table of `build` from two kinds of source: rows generated from
 * package/package_fields.def for the options that fill a package field, and two lists written by
 * hand for the rest. AllRows joins them in their final order, and BuildOptionTable keeps the
 * result for the whole run. The lookups, by key and by package field, both scan that one list and
 * return pointers into it. An option for a package field therefore belongs in the .def file and
 * not in the lists here, or its row would lack the number that FieldOption searches for.
 */
#include "tools/pack/cli/build_option_table.h"

namespace zipsetup::pack {
namespace {

using K = OptionKind;
using O = BuildOptions;

// Two overloads let one macro serve both kinds of member: the type of `&O::member` picks this one
// for a std::string and the next for a bool.
BuildOptionRow FieldRow(PackageField field, const char* key, std::string O::*member, K kind, const char* help,
                        const char* separator, const char* example, bool required) {
    // The null before the field number is the switch member, which a string option does not have.
    return {key, nullptr, member, kind, help, separator, example, required, nullptr, static_cast<int>(field)};
}
BuildOptionRow FieldRow(PackageField field, const char* key, bool O::*member, K kind, const char* help,
                        const char* separator, const char* example, bool required) {
    // The mirror of the overload above: the string member is null and the bool goes into the
    // switch's place.
    return {key, nullptr, nullptr, kind, help, separator, example, required, member, static_cast<int>(field)};
}

// The options that fill a field, in package order: the required ones or
// the others.
std::vector<BuildOptionRow> FieldRows(bool required) {
    // The .def file is included inside this function, where each of its options becomes one `if`
    // statement. Its order is thus the order of the rows, and a call takes only the entries whose
    // flag equals `required`.
    std::vector<BuildOptionRow> rows;
// Defined as nothing, so that the file's plain field entries vanish and only its option entries
// leave code.
#define ZIPSETUP_PACKAGE_FIELD(...)
// `k##kind` joins the tokens, so Text in the file becomes K::kText. The macro's parameter must not
// be called `required`: it would replace the function's parameter as well, the test would compare
// the flag with itself, and every option would appear in both calls.
#define ZIPSETUP_FIELD_OPTION(id, key, member, kind, separator, isRequired, help, example) \
    if (isRequired == required)                                                             \
        rows.push_back(FieldRow(PackageField::id, key, &O::member, K::k##kind, help, separator, example, isRequired));
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
    return rows;
}

// Where the software's files come from: after the name, before the fields.
const std::vector<BuildOptionRow> kFilesRows = {
    {"folder", nullptr, &O::softwareFolder, K::kPath,
     "the software's own folder: its contents install into the folder <name> in the installation directory",
     nullptr, "app", false},
    {"files", nullptr, &O::filesFolder, K::kPath,
     "instead of folder: a folder whose contents install into the installation directory as they are (it "
     "holds the folder <name>)",
     nullptr, "files", false},
    {"zip", nullptr, &O::zipFile, K::kPath,
     "instead of folder: a ZIP archive whose contents install into the installation directory as they are",
     nullptr, "app.zip", false},
};

// The options that fill no field of their own, after the fields'.
const std::vector<BuildOptionRow> kOtherRows = {
    {"text-encoding", nullptr, &O::textEncoding, K::kText,
     "encoding of the licence and notice files: auto (default), utf-8 or gbk (a project file is always UTF-8)",
     nullptr, "auto", false},
    {"version", nullptr, &O::version, K::kText,
     "product and file version of the installer, and the uninstall entry's version: 1.2.3 or 1.2.3.4", nullptr,
     "1.0.0", false},
    {"publisher", nullptr, &O::publisher, K::kText,
     "the publisher, shown in the installer's details and the uninstall entry", nullptr, "示例公司", false},
    {"copyright", nullptr, &O::copyright, K::kText, "copyright notice, shown in the installer's details", nullptr,
     "© 2026 示例公司", false},
    {"description", nullptr, &O::description, K::kText,
     "the installer's file description (default: the software's name and \" 安装程序\")", nullptr, nullptr,
     false},
    {"sign-command", nullptr, &O::signCommand, K::kText,
     "a command that signs a file, naming it {in} and {out} (a signed copy) or {file} (signed in place): run "
     "on the uninstaller before it is sealed in, and on the finished installer last",
     nullptr, "osslsigncode sign -certs publisher.crt -key publisher.key -h sha256 -in {in} -out {out}", false},
    {"sign-payload", nullptr, nullptr, K::kFlag,
     "also run the sign command on every unsigned program and library (PE file) of the software before "
     "packing, so the installed files are signed",
     nullptr, nullptr, false, &O::signPayload},
    {"winget-id", nullptr, &O::wingetId, K::kText, "for winget: the package identifier, Publisher.Package",
     nullptr, "Example.DemoApp", false},
    {"installer-url", nullptr, &O::installerUrl, K::kText,
     "for winget: the HTTPS address users download the installer from", nullptr,
     "https://example.com/download/setup.exe", false},
    {"winget-license", nullptr, &O::wingetLicense, K::kText,
     "for winget: the licence's name (default: Proprietary)", nullptr, nullptr, false},
    {"winget-description", nullptr, &O::wingetDescription, K::kText,
     "for winget: a one-line description of the software (default: its name)", nullptr, nullptr, false},
    {"uninstaller-file", nullptr, &O::uninstallerFile, K::kPath,
     "the uninstaller `zipsetup-pack uninstaller` wrote, signed by hand: sealed in instead of making one "
     "(only that same image apart from its signature)",
     nullptr, nullptr, false},
    {"level", nullptr, &O::level, K::kNumber,
     "effort: solid 0 (quick, for trial builds) to 9 (default, smallest); with compression = \"deflate\" "
     "0 (store) to 12 (default 10)",
     nullptr, "9", false},
    {"compression", nullptr, &O::compression, K::kText,
     "archive form: solid (one XZ stream, default for installers) or deflate (default for raw packages)",
     nullptr, "solid", false},
    {"threads", nullptr, &O::threads, K::kNumber,
     "cores to compress on (default: those the process may use, by its CPU set and its container's or job's "
     "quota)",
     nullptr, nullptr, false},
    {"progress", nullptr, nullptr, K::kFlag,
     "show progress on stderr also when it is no terminal (on a terminal it is always shown)", nullptr, nullptr,
     false, &O::progress},
    {"stub", nullptr, &O::stubFile, K::kPath, "installer stub (default: zipsetup-stub.exe beside this tool)",
     nullptr, nullptr, false},
    {"salt-file", nullptr, &O::saltFile, K::kPath, "79-byte integrity salt of the stub (default: built in)",
     nullptr, nullptr, false},
    {"output", "-o", &O::output, K::kPath, "output: an installer when it ends in .exe, else the raw package",
     nullptr, "setup.exe", true},
};

// The order is the required field options, the files' sources, the other field options, then the
// rest. The two calls of FieldRows split the fields by one flag, so none is listed twice.
std::vector<BuildOptionRow> AllRows() {
    std::vector<BuildOptionRow> rows = FieldRows(true);
    rows.insert(rows.end(), kFilesRows.begin(), kFilesRows.end());
    // Kept in a variable because both iterators of the insert must come from the same vector; two
    // calls would give two.
    const std::vector<BuildOptionRow> fields = FieldRows(false);
    rows.insert(rows.end(), fields.begin(), fields.end());
    rows.insert(rows.end(), kOtherRows.begin(), kOtherRows.end());
    return rows;
}

}  // namespace

const std::vector<BuildOptionRow>& BuildOptionTable() {
    // AllRows runs once, on the first call. It copies kFilesRows and kOtherRows, which are set up
    // during this file's static initialisation, so the table must not be asked for by another
    // file's static initialiser, which might run earlier.
    static const std::vector<BuildOptionRow> kRows = AllRows();
    return kRows;
}

// Compares the whole key with case and without dashes: "folder" is found, "--folder" is not.
const BuildOptionRow* FindBuildOption(const std::string& key) {
    for (const BuildOptionRow& row : BuildOptionTable())
        if (key == row.key) return &row;
    return nullptr;
}

// The way back from a package field to its option, for instance to get the key of the option that
// fills it. The row stores the field as an int, hence the cast.
const BuildOptionRow* FieldOption(PackageField field) {
    for (const BuildOptionRow& row : BuildOptionTable())
        if (row.packageField == static_cast<int>(field)) return &row;
    // Reached when no row carries the field's number, so a caller must allow for a field without
    // an option.
    return nullptr;
}

}  // namespace zipsetup::pack
