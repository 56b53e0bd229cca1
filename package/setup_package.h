// The setup package container: tagged fields found by plain byte search.
//
//   <安装数据> install data </安装数据> <完整性校验> digest </完整性校验>
//
// The install data holds the fields of package/package_fields.def in its
// order, each a start marker, its content and an end marker: twelve always,
// and after them optional ones written only when the publisher sets them
// (the uninstall field, package/uninstall_settings.h, the cover's web page,
// the scope and the uninstaller program). A package
// without them is the same bytes as before they existed, and an installer
// that does not know one passes over it. Everything here reads borrowed bytes and copies
// nothing of the archive.
#pragma once

#include <array>

#include "common/bytes.h"

namespace zipsetup {

// The fields in package order, declared in package/package_fields.def.
enum class PackageField : int {
#define ZIPSETUP_PACKAGE_FIELD(id, ...) id,
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
};
constexpr int kPackageFieldCount = 0
#define ZIPSETUP_PACKAGE_FIELD(...) +1
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
    ;

// What a field holds, as PackageFields takes it.
enum class FieldKind {
    Text,   // a Text
    Bytes,  // a ByteSpan into the package
    Flag,   // a bool: the field holds the flag's on-word, or is absent
    Choice, // an enumeration, a Text: one of the row's words, the default one when absent
};
// The scope field's content for a user's own installation: no elevation,
// the user's Programs folder, the entry under HKEY_CURRENT_USER. Absent:
// machine-wide, as before the field existed.
inline constexpr char kUserScope[] = "user";

struct PackageFieldMarkers {
    PackageField field;
    ByteSpan startMarker;
    ByteSpan endMarker;
    bool isText;    // turned into text with BytesToText, else kept as bytes
    bool optional;  // its markers are written only around content that is not empty
    FieldKind kind;
    const char* inspectKey;   // its key in the packer's inspect
    const char* defaultText;  // GBK: what an empty Text field is taken as; nullptr: none
    // A Flag's two words ("machine", "user"), or a Choice's default word and
    // its other words joined by "|" ("x86", "x64|arm64"); else nullptr.
    // ASCII, stored as they are; the default word is never written.
    const char* offWord;
    const char* onWord;
};
// The place of `word` among a Flag's or a Choice's words: 0 for the default
// word (or empty: the field absent), 1 for the first of the others, and so
// on; -1 for a word the row does not have (a package of a later packer).
int FieldWordIndex(const PackageFieldMarkers& row, const Text& word);
// The fields in package order.
const std::array<PackageFieldMarkers, kPackageFieldCount>& PackageFieldTable();

ByteSpan InstallDataStartMarker();
ByteSpan InstallDataEndMarker();
ByteSpan DigestStartMarker();
ByteSpan DigestEndMarker();

// The outer parts, each taken at the first occurrence of its markers in the
// whole package.
struct PackageParts {
    ByteSpan installData;
    Text storedDigest;
};
PackageParts SplitSetupPackage(ByteSpan package);

// A field's raw content inside the install data (first occurrence).
ByteSpan FindPackageField(ByteSpan installData, PackageField field);

// All raw contents, indexed by PackageField, each as FindPackageField
// gives it, with the start and end markers found in one pass over the
// install data.
std::array<ByteSpan, kPackageFieldCount> FindPackageFields(ByteSpan installData);

// The outer parts and every raw field content, the same as
// SplitSetupPackage and FindPackageFields of its install data give, with
// every marker found in one pass over the package.
struct PackageLayout {
    PackageParts parts;
    std::array<ByteSpan, kPackageFieldCount> fields;
};
PackageLayout FindPackageLayout(ByteSpan package);

// Every field as the installer takes it, defaults applied to the four
// title and text fields; the members are package_fields.def's: for example
// archive, licenseTitle, iconBytes, uninstall (the uninstall field's
// content, ReadUninstallSettings), coverUrl (empty: a click on the cover
// does nothing), userScope (the scope field says "user") and uninstaller
// (the uninstaller program as an XZ stream).
template <FieldKind> struct FieldValue;
template <> struct FieldValue<FieldKind::Text> { using type = Text; };
template <> struct FieldValue<FieldKind::Bytes> { using type = ByteSpan; };
template <> struct FieldValue<FieldKind::Flag> { using type = bool; };
template <> struct FieldValue<FieldKind::Choice> { using type = Text; };
struct PackageFields {
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, ...) FieldValue<FieldKind::kind>::type member{};
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
};
PackageFields ReadPackageFields(ByteSpan installData);

// Calls visit(row, member) for every field in package order, with the
// field's row of PackageFieldTable and its member (a Text, ByteSpan or bool).
template <typename Visit>
void VisitPackageFields(const PackageFields& fields, Visit&& visit) {
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, ...) \
    visit(PackageFieldTable()[static_cast<int>(PackageField::id)], fields.member);
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
}

// What the installer decides about a package.
enum class PackageVerdict { Accepted, DigestMismatch, ArchiveMissing };
struct PackageEvaluation {
    PackageVerdict verdict = PackageVerdict::DigestMismatch;
    PackageParts parts;
    Text computedDigest;
    PackageFields fields;  // filled when accepted
};
PackageEvaluation EvaluateSetupPackage(ByteSpan package, ByteSpan salt);

// The refusal box's text for a verdict other than Accepted.
Text BrokenPackageMessage(PackageVerdict verdict, const Text& executableFileName,
                          const Text& computedDigest);

// Assembles a package from field contents (in package order, none checked
// here; an optional field only when its content is not empty) and the salt.
struct PackageContents {
    std::array<Bytes, kPackageFieldCount> fields;
};
Bytes AssembleSetupPackage(const PackageContents& contents, ByteSpan salt);

}  // namespace zipsetup
