/*
 * Builds the package's fields from the build options in one walk over the field table. The option
 * row belonging to a field decides how its bytes are made: a word, a text turned into GBK, or a
 * file's contents, with a few fields handled by functions of their own. Each result is stored
 * together with the option it came from, for later messages. The uninstaller is made after the
 * walk, because it uses the finished icon field.
 */
#include "tools/pack/cli/package_inputs.h"

#include <vector>

#include "package/uninstall_settings.h"
#include "tools/pack/cli/build_option_table.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/exe/window_icon_sizes.h"
#include "tools/pack/inputs/input_checks.h"
#include "tools/pack/inputs/text_encoding.h"
#include "tools/pack/inputs/text_input.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/notices.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/zip/platform_checks.h"

namespace zipsetup::pack {
namespace {

std::string Option(const BuildOptionRow& row) { return std::string("--") + row.key; }

// "--license licence.txt", or "--license" when none was given.
std::string Source(const std::string& option, const std::string& value) {
    return value.empty() ? option : option + " " + value;
}

// The file is decoded to UTF-8, normalised in that form and only then turned into GBK. Without a
// path the field is empty and nothing is read. The user is told of the encoding only when it had
// to be guessed.
Text TextFile(const std::string& path, const std::string& option, TextEncoding encoding) {
    if (path.empty()) return Text();
    const std::string shown = option + " " + path;
    const DecodedText decoded = DecodeTextFile(ReadWholeFile(PathFromUtf8(path), option), encoding, shown);
    if (decoded.guessed) Notice(shown + ": read as " + decoded.encodingName);
    return Utf8TextToGbk(NormaliseTextFile(decoded.utf8), shown);
}

// A field as its option gives it, by the field's kind and the option's.
Bytes FromOption(const PackageFieldMarkers& field, const BuildOptionRow& row, const BuildOptions& o,
                 TextEncoding encoding) {
    // A switch that is on gives the field's on-word; one that is off, or a field without an
    // on-word, gives an empty field.
    if (row.kind == OptionKind::kFlag) return o.*(row.flag) && field.onWord ? Bytes(field.onWord) : Bytes();
    const std::string& value = o.*(row.field);
    // Fields that hold one word of a fixed set are checked against that set, so a misspelt value
    // is refused here and does not reach the package.
    if (field.kind == FieldKind::Flag || field.kind == FieldKind::Choice)
        return WordFieldFromOption(field, value, Option(row));
    // Only a text field's file is decoded and converted; the bytes of other files are taken as
    // they are.
    if (row.kind == OptionKind::kPath)
        return field.kind == FieldKind::Text ? TextFile(value, Option(row), encoding) : BinaryFile(value, Option(row));
    return OptionTextToGbk(value, Option(row));
}

Bytes IconField(const BuildOptions& o) {
    std::string markedSizes;
    // An icon directory entry has a single byte for the number of colours, so 255 is the highest
    // count that can be written there. The check below runs on the marked bytes, as those are what
    // goes into the package.
    Bytes icon = MarkWindowIconSizes(BinaryFile(o.iconFile, "--icon"), &markedSizes);
    if (!markedSizes.empty())
        Notice("--icon " + o.iconFile + ": its " + markedSizes + " images are many-coloured, which an icon "
               "directory counts as 0 colours; their count is set to 255 so that the installer's window shows "
               "them rather than the file's last image");
    CheckIcon(icon, Source("--icon", o.iconFile));
    return icon;
}

Bytes CoverField(const BuildOptions& o) {
    Bytes cover = BinaryFile(o.coverFile, "--cover");
    CheckCover(cover, Source("--cover", o.coverFile));
    return cover;
}

Bytes ProcessesField(const BuildOptions& o) {
    std::vector<std::string> warnings;
    // The list is normalised while still UTF-8 and turned into GBK last. Its warnings are
    // collected first and shown afterwards.
    const std::string processes = NormaliseProcessList(o.processesToEnd, &warnings);
    for (const std::string& warning : warnings) Warning(warning);
    return OptionTextToGbk(processes, "--end-processes");
}

// The uninstall field of --uninstall: --version and --publisher in GBK as
// the entry's DisplayVersion and Publisher. A text holding a marker of the
// field's parts would read back as another text, and is refused.
Bytes UninstallField(const BuildOptions& o) {
    UninstallSettings settings;
    settings.enabled = true;
    settings.displayVersion = OptionTextToGbk(o.version, "--version");
    settings.publisher = OptionTextToGbk(o.publisher, "--publisher");
    const Text content = UninstallFieldContent(settings);
    // The field is read back with the reader for its own format rather than searched for tags. A
    // publisher with a closing tag in the middle comes back shorter than it went in, so the
    // comparison fails and the option is refused.
    const UninstallSettings readBack = ReadUninstallSettings(content);
    if (readBack.publisher != settings.publisher)
        throw InputError("--publisher \"" + o.publisher +
                         "\": with --uninstall it may not hold a tag of the uninstall field (<显示版本>, <发布者> and "
                         "their ends), which the installer would cut it at");
    if (o.version.empty())
        Warning("--uninstall without --version: the uninstall entry will show no version (DisplayVersion)");
    return content;
}

}  // namespace

// The field's enum value is the index into both arrays, which keeps content and source in step.
// Setting a field again replaces both.
void PackageInputs::Set(PackageField field, Bytes content, std::string source) {
    contents.fields[static_cast<int>(field)] = std::move(content);
    sources[static_cast<int>(field)] = std::move(source);
}

Bytes WordFieldFromOption(const PackageFieldMarkers& field, const std::string& value, const std::string& option) {
    const int index = FieldWordIndex(field, value);
    // The value is one of the field's own on-words, so it is stored without the GBK conversion
    // that free text gets.
    if (index > 0) return value;
    // Index 0 stands for the default word or no value; a negative index, handled below, is a word
    // the field does not know.
    if (index == 0) return Bytes();
    std::string words;
    // Builds the list of words for the message. An off-word "no" and the on-words "auto|yes"
    // become "auto, yes", then "no, auto, yes", and with the last comma replaced "no, auto or
    // yes".
    for (const char* at = field.onWord; *at; ++at) words += *at == '|' ? std::string(", ") : std::string(1, *at);
    words = field.offWord + (", " + words);
    const std::size_t last = words.rfind(", ");
    if (last != std::string::npos) words.replace(last, 2, " or ");
    throw InputError(option + " takes " + words + ", not \"" + value + "\"");
}

Bytes BinaryFile(const std::string& path, const std::string& option) {
    return path.empty() ? Bytes() : ReadWholeFile(PathFromUtf8(path), option);
}

PackageInputs PackageInputsFromOptions(const BuildOptions& o, TextEncoding encoding, const std::filesystem::path& stub) {
    PackageInputs in;
    // Checked before the loop, so that a bad id is reported before any file is read.
    CheckAppIdOption(o.appId);
    for (const PackageFieldMarkers& field : PackageFieldTable()) {
        const BuildOptionRow* row = FieldOption(field.field);
        if (!row) continue;  // made by the packer: the archive, the uninstaller
        // For a file option the source includes the path, as in "--icon app.ico"; for the others
        // the option's name is enough.
        const std::string source =
            row->kind == OptionKind::kPath ? Source(Option(*row), o.*(row->field)) : Option(*row);
        switch (field.field) {
            case PackageField::Icon: in.Set(field.field, IconField(o), source); break;
            case PackageField::Cover: in.Set(field.field, CoverField(o), source); break;
            case PackageField::ProcessesToEnd: in.Set(field.field, ProcessesField(o), source); break;
            case PackageField::Uninstall:
                // Without --uninstall the field is not set at all, so it has neither content nor
                // source.
                if (o.uninstall) in.Set(field.field, UninstallField(o), "--uninstall (--version, --publisher)");
                break;
            default: in.Set(field.field, FromOption(field, *row, o, encoding), source);
        }
    }
    // Has to follow the loop: the icon passed on is a view of the field set there, and before that
    // it would be empty.
    if (o.uninstall) {
        const Bytes made =
            MakePackageUninstaller(o.name, o.Exe(), o.scope == kUserScope, in.Field(PackageField::Icon), stub);
        // FinalUninstaller takes the file given by hand and the sign command into account.
        // Compression comes after it, since a signature belongs to the executable itself and not
        // to its compressed form.
        const Bytes uninstaller = FinalUninstaller(made, o.uninstallerFile, o.signCommand, o.output);
        in.Set(PackageField::Uninstaller, CompressUninstaller(ByteSpan(uninstaller)), "the uninstaller");
    }
    return in;
}

}  // namespace zipsetup::pack
