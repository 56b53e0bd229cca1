// The package's fields from the options of `build`. Each field of
// package/package_fields.def that an option fills is made by the kinds of
// the two: a text option's value in GBK, a text file's contents in GBK, a
// file's bytes, a flag's on-word. The few fields that need more are made
// here too: the icon (its sizes marked, checked), the cover (checked), the
// processes to end (normalised), the uninstall field and the uninstaller.
// The archive is the archive step's (package_archive.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "package/setup_package.h"
#include "tools/pack/cli/build_options.h"
#include "tools/pack/inputs/package_checks.h"
#include "tools/pack/inputs/text_encoding.h"

namespace zipsetup::pack {

struct PackageInputs {
    PackageContents contents;
    FieldSources sources;  // the option each field came from, for messages

    void Set(PackageField field, Bytes content, std::string source);
    ByteSpan Field(PackageField field) const { return ByteSpan(contents.fields[static_cast<int>(field)]); }
};

// Every field but the archive; InputError naming the option whose value or
// file cannot be taken. The licence and notice files are read in
// `encoding`; `stub` is the stub beside which the uninstaller program lies
// (used with --uninstall).
PackageInputs PackageInputsFromOptions(const BuildOptions& options, TextEncoding encoding,
                                       const std::filesystem::path& stub);

// A Flag's or a Choice's field from its option's value: nothing for the
// default word or none (the field is written only when set), the word for
// another; InputError naming `option` and the words it takes otherwise.
Bytes WordFieldFromOption(const PackageFieldMarkers& field, const std::string& value, const std::string& option);

// The contents of a file option (`path` empty: none).
Bytes BinaryFile(const std::string& path, const std::string& option);

}  // namespace zipsetup::pack
