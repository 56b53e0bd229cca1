/*
 * Reads a TOML project file into a BuildOptions and lays the command line over it. Both steps are
 * driven by the option table: a key is looked up there, and the row's kind says which member it
 * fills and what type of value it takes. Values from the command line win over the file, and the
 * file over the defaults. Required options are checked only on the merged result, so either source
 * can supply them. Mistakes in the file are thrown as InputError, with the line where one is
 * known.
 */
#include "tools/pack/cli/project_file.h"

#include <filesystem>

// Must be defined before the toml++ header is included. With it toml::parse returns a table and
// throws toml::parse_error, which ReadProjectFile relies on.
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "tools/pack/cli/build_option_table.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/text_encoding.h"

namespace zipsetup::pack {
namespace {

std::string Where(const std::string& file, const toml::source_region& region) {
    return file + ":" + std::to_string(region.begin.line);
}

std::string KnownKeys() {
    std::string keys;
    for (const BuildOptionRow& row : BuildOptionTable()) keys += (keys.empty() ? "" : ", ") + std::string(row.key);
    return keys;
}

// A string, or for a row with a separator an array of strings joined by it.
std::string ValueOf(const toml::node& node, const BuildOptionRow& row, const std::string& where) {
    // A quoted string is taken for a number option too; whether it is a valid number is not
    // checked here.
    if (const auto* text = node.as_string()) return text->get();
    // A bare integer is turned into decimal text, as if typed on the command line: 9 gives "9",
    // and the TOML form 0x10 gives "16".
    if (const auto* number = node.as_integer(); number && row.kind == OptionKind::kNumber)
        return std::to_string(number->get());
    // With the separator ";", the list ["a.exe", "b.exe"] becomes "a.exe;b.exe". An empty list
    // gives an empty string.
    if (const auto* array = node.as_array(); array && row.listSeparator) {
        std::string joined;
        for (std::size_t i = 0; i < array->size(); ++i) {
            const auto* item = (*array)[i].as_string();
            if (!item) throw InputError(where + ": " + row.key + ": every item of the list must be a string");
            joined += (i ? row.listSeparator : "") + item->get();
        }
        return joined;
    }
    if (row.kind == OptionKind::kNumber) throw InputError(where + ": " + row.key + " must be a whole number");
    throw InputError(where + ": " + row.key + " must be a string" +
                     (row.listSeparator ? " or a list of strings" : "") + " (in quotes)");
}

// A TOML file is UTF-8 by definition, so --text-encoding and the
// text-encoding key, which are for the licence and notice files, never
// apply here; a UTF-8 byte-order mark is dropped.
std::string ProjectFileText(const Bytes& contents, const std::string& shown) {
    const std::string hint = "; a project file is UTF-8, as every TOML file is (--text-encoding is for the "
                             "licence and notice files): save it as UTF-8";
    // Tested before decoding, so that the message can name UTF-16 as the cause. A file shorter
    // than two bytes simply does not match.
    if (contents.compare(0, 2, "\xFF\xFE") == 0 || contents.compare(0, 2, "\xFE\xFF") == 0)
        throw InputError(shown + ": UTF-16 (by its byte-order mark)" + hint);
    try {
        return DecodeTextFile(contents, TextEncoding::kUtf8, shown).utf8;
    } catch (const InputError& e) {
        throw InputError(e.what() + hint);
    }
}

}  // namespace

BuildOptions ReadProjectFile(const std::string& path) {
    const std::string shown = "--config " + path;
    const std::string utf8 = ProjectFileText(ReadWholeFile(PathFromUtf8(path), "--config"), shown);
    toml::table table;
    try {
        table = toml::parse(utf8, path);
    } catch (const toml::parse_error& e) {
        // The test below relies on the wording of toml++'s message. Should that differ, only the
        // extra advice is lost; the error and its line are still shown.
        const std::string description(e.description());
        // Windows paths are the usual cause: "a\demo.exe" in double quotes.
        const bool escape = description.find("escape sequence") != std::string::npos;
        throw InputError(Where(path, e.source()) + ": " + description +
                         (escape ? std::string("; in a TOML string in double quotes a backslash starts an escape: "
                                               "write \\\\ for each backslash (\"演示软件\\\\app.exe\") or use "
                                               "single quotes, which take it as it is ('演示软件\\app.exe')")
                                 : std::string()));
    }
    // Relative paths in the file count from the file's own folder, not from the current one. It is
    // made absolute first because a bare "setup.toml" has no parent path. In C:\work\setup.toml,
    // "res/app.ico" thus means C:\work\res\app.ico.
    const std::filesystem::path folder = std::filesystem::absolute(PathFromUtf8(path)).parent_path();
    BuildOptions options;
    // toml++ keeps a table's keys sorted, so with several mistakes the one reported need not be
    // the first in the file.
    for (auto&& [key, node] : table) {
        const std::string where = Where(path, key.source());
        const BuildOptionRow* row = FindBuildOption(std::string(key.str()));
        if (!row)
            throw InputError(where + ": unknown key \"" + std::string(key.str()) + "\"; the keys are " + KnownKeys());
        if (row->kind == OptionKind::kFlag) {
            const auto* on = node.as_boolean();
            if (!on) throw InputError(where + ": " + row->key + " must be true or false (without quotes)");
            options.*(row->flag) = on->get();
            continue;
        }
        std::string value = ValueOf(node, *row, where);
        if (row->kind == OptionKind::kPath) {
            // Refused because joining an empty path to the folder would give the folder itself.
            if (value.empty()) throw InputError(where + ": " + row->key + " is an empty path");
            const std::filesystem::path given = PathFromUtf8(value);
            // The path is tidied by its text alone, without looking at the disk, so a file that
            // does not exist gets through here.
            value = PathToUtf8((given.is_absolute() ? given : folder / given).lexically_normal());
        }
        options.*(row->field) = value;
    }
    return options;
}

// Starts from the command line and copies from the file each row that was not given there. Options
// the file does not name carry the defaults of a fresh BuildOptions.
BuildOptions MergeBuildOptions(const BuildOptions& commandLine, const std::set<std::string>& givenOnCommandLine,
                               const std::string& projectFile) {
    BuildOptions merged = commandLine;
    if (!projectFile.empty()) {
        const BuildOptions fromFile = ReadProjectFile(projectFile);
        for (const BuildOptionRow& row : BuildOptionTable()) {
            // What counts is that the option was given, not its value, so repeating a default on
            // the command line still overrides the file.
            if (givenOnCommandLine.count(row.key)) continue;
            if (row.kind == OptionKind::kFlag)
                merged.*(row.flag) = fromFile.*(row.flag);
            else
                merged.*(row.field) = fromFile.*(row.field);
        }
    }
    for (const BuildOptionRow& row : BuildOptionTable()) {
        // Reads the row's text member, so a row marked required must not be a switch. An option
        // given on the command line with an empty value is not reported as missing.
        if (row.required && (merged.*(row.field)).empty() && !givenOnCommandLine.count(row.key))
            throw InputError(std::string("--") + row.key + " is required" +
                             (projectFile.empty() ? std::string(" (or give it as ") + row.key +
                                                        " in a project file, --config setup.toml)"
                                                  : std::string(": give it on the command line or as ") + row.key +
                                                        " in " + projectFile));
    }
    return merged;
}

}  // namespace zipsetup::pack
