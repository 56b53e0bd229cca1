// Every package field a packer option fills, from package/package_fields.def:
// given once as options and once as project-file keys, it reads back the
// same through the container and through inspect --json. One table, the
// descriptor, so a new field is tested by its row.
#include <nlohmann/json.hpp>

#include "package/setup_package.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/cli/build_option_table.h"
#include "tools/pack/cli/package_inputs.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;
using pack::BuildOptionRow;
using pack::FieldOption;
using pack::OptionKind;

class PackFields : public ScratchTest {};

// What a field is given, and what the container and inspect then hold.
struct Given {
    const PackageFieldMarkers* field;
    const BuildOptionRow* option;
    std::string value;  // on the command line; a file's name for a path
    Bytes content;      // the field's bytes in the package
};

Given GivenFor(const PackageFieldMarkers& field, const BuildOptionRow& option, const fs::path& folder) {
    const std::string key = option.key;
    if (option.kind == OptionKind::kFlag) return {&field, &option, "true", Bytes()};
    // A word other than the default: a flag's on-word, a choice's last word.
    if (field.kind == FieldKind::Flag || field.kind == FieldKind::Choice) {
        const std::string words = field.onWord;
        const std::string word = words.substr(words.rfind('|') + 1);
        return {&field, &option, word, word};
    }
    if (option.kind == OptionKind::kPath) {
        // An icon file is a picture every byte field takes (icon or cover).
        const bool text = field.kind == FieldKind::Text;
        const std::string file = key + (text ? ".txt" : ".ico");
        WriteFile(folder / file, text ? "第一行\n" + key + "\n" : TinyIconFile());
        return {&field, &option, file, text ? Gbk("第一行\r\n" + key + "\r\n") : ReadFile(folder / file)};
    }
    const std::string value = "值-" + key + ".exe";
    return {&field, &option, value, Gbk(value)};
}

TEST_F(PackFields, EveryFieldRoundTripsThroughOptionsProjectFileContainerAndInspect) {
    WriteFile(Path("files/软件/a.txt"), "a");
    WriteFile(Path("stub.exe"), SyntheticPe().Make());
    WriteUninstallerProgramBeside(Path("stub.exe"));
    std::vector<Given> given;
    for (const PackageFieldMarkers& field : PackageFieldTable())
        if (const BuildOptionRow* option = FieldOption(field.field)) given.push_back(GivenFor(field, *option, dir_));
    ASSERT_GE(given.size(), 14u);

    std::vector<std::string> args = {"build", "--files", Path("files").string(), "--stub", Path("stub.exe").string(),
                                     "--version", "1.0.0", "-o", Path("options.pkg").string()};
    std::string toml = "files = 'files'\nstub = 'stub.exe'\nversion = '1.0.0'\noutput = 'keys.pkg'\n";
    for (const Given& g : given) {
        const std::string key = g.option->key;
        if (g.option->kind == OptionKind::kFlag) {
            args.push_back("--" + key);
            toml += key + " = true\n";
        } else {
            args.insert(args.end(), {"--" + key, g.option->kind == OptionKind::kPath ? Path(g.value).string() : g.value});
            toml += key + " = '" + g.value + "'\n";
        }
    }
    WriteFile(Path("setup.toml"), toml);
    const ToolResult byOptions = Run(args);
    ASSERT_EQ(byOptions.exitCode, 0) << byOptions.err;
    const ToolResult byKeys = Run({"build", "--config", Path("setup.toml").string()});
    ASSERT_EQ(byKeys.exitCode, 0) << byKeys.err;
    EXPECT_EQ(ReadFile(Path("options.pkg")), ReadFile(Path("keys.pkg"))) << "options and keys make the same package";

    const std::string package = ReadFile(Path("keys.pkg"));
    const ToolResult inspect = Run({"inspect", "--json", Path("keys.pkg").string()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    const Json json = Json::parse(inspect.out);
    for (const Given& g : given) {
        SCOPED_TRACE(g.option->key);
        const std::string stored = FieldOf(package, g.field->field);
        const Json& shown = json.at(g.field->inspectKey);
        if (g.option->kind == OptionKind::kFlag) {
            // A switch's field: a flag's on-word, or what the code behind
            // it makes (the uninstall field, in a report of its own).
            EXPECT_FALSE(stored.empty());
            if (g.field->kind == FieldKind::Flag) EXPECT_EQ(shown, g.field->onWord);
            else EXPECT_EQ(shown.at("enabled"), true);
        } else if (g.field->kind == FieldKind::Bytes) {
            EXPECT_EQ(stored.size(), g.content.size());
            EXPECT_EQ(shown.at("size"), g.content.size());
        } else {
            EXPECT_EQ(stored, g.content);
            EXPECT_EQ(shown, GbkToUtf8(g.content));
        }
    }
}

// A choice's option writes nothing for its default, its word for another,
// and names the words it takes for anything else; a flag's the same.
TEST(FieldWords, TheOptionTakesTheWordsAndWritesOnlyAnotherThanTheDefault) {
    PackageFieldMarkers choice = PackageFieldTable()[static_cast<int>(PackageField::Scope)];
    choice.kind = FieldKind::Choice;
    choice.offWord = "x86";
    choice.onWord = "x64|arm64";
    EXPECT_EQ(pack::WordFieldFromOption(choice, "", "--arch"), "");
    EXPECT_EQ(pack::WordFieldFromOption(choice, "x86", "--arch"), "");
    EXPECT_EQ(pack::WordFieldFromOption(choice, "arm64", "--arch"), "arm64");
    const auto refusal = [](const PackageFieldMarkers& row, const std::string& value, const std::string& option) {
        try {
            pack::WordFieldFromOption(row, value, option);
        } catch (const pack::InputError& e) {
            return std::string(e.what());
        }
        return std::string("taken");
    };
    EXPECT_EQ(refusal(choice, "X64", "--arch"), "--arch takes x86, x64 or arm64, not \"X64\"");
    EXPECT_EQ(refusal(PackageFieldTable()[static_cast<int>(PackageField::Scope)], "everyone", "--scope"),
              "--scope takes machine or user, not \"everyone\"");
}

}  // namespace
}  // namespace zipsetup::testing
