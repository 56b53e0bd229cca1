// Command lines split as Windows programs split them, and switches picked
// out by a table.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zipsetup {
namespace {

TEST(CommandLineTest, ArgumentsAreSplitAsWindowsProgramsSplitThem) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"setup.exe", {}},
        {"setup.exe   ", {}},
        {"\"C:\\My Apps\\setup.exe\" /S", {"/S"}},
        // The quoted name ends at its closing quote; the next argument may
        // follow at once.
        {"\"C:\\a b\\setup.exe\"x /S", {"x", "/S"}},
        // A name without quotes ends at the first blank, quotes and all.
        {"C:\\a\"b\\setup.exe /S", {"/S"}},
        {"setup.exe  a\tb  ", {"a", "b"}},
        {"setup.exe \"a b\" c", {"a b", "c"}},
        {"setup.exe \"/D=C:\\My Apps\"", {"/D=C:\\My Apps"}},
        {"setup.exe /D=\"C:\\My Apps\"", {"/D=C:\\My Apps"}},
        {"setup.exe a\\\\\\\"b", {"a\\\"b"}},          // 3 backslashes, quote: 1 and a quote
        {"setup.exe a\\\\\\\\\"b c\"", {"a\\\\b c"}},  // 4 backslashes, quote: 2, quoting
        {"setup.exe a\\b\\\\c", {"a\\b\\\\c"}},         // not before a quote: as they are
        {"setup.exe \"C:\\Apps\\\\\" x", {"C:\\Apps\\", "x"}},
        {"setup.exe \"a\"\"b\" c", {"a\"b c"}},  // "" inside quotes: a quote, quoting ends
        {"setup.exe \"\" x", {"", "x"}},
        {"setup.exe \"\"\"a\"\"\" x", {"\"a\"", "x"}},
        // 0x81 0x5C is one GBK character: its second byte is no backslash
        // before the closing quote.
        {"setup.exe \"C:\\\x81\x5c\" x", {"C:\\\x81\x5c", "x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const CommandLineArgument& a : SplitCommandLine(c.line)) got.push_back(a.text);
        EXPECT_EQ(got, c.arguments) << c.line;
    }
}

TEST(CommandLineTest, EachArgumentKnowsWhereItStarts) {
    const auto arguments = SplitCommandLine("\"x.exe\"  /S \"/D=a b\"");
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0].rawStart, 9u);
    EXPECT_EQ(arguments[1].rawStart, 12u);
}

TEST(CommandLineTest, SwitchesAreFoundByTheTable) {
    const std::vector<SwitchRule> table = {
        {"Q", SwitchKind::Flag}, {"OUT", SwitchKind::Value}, {"DIR", SwitchKind::LastValue}};
    struct Case {
        const char* line;
        bool q;
        const char* out;  // null: not given
        const char* dir;  // null: not given
        const char* invalid;
    };
    const Case cases[] = {
        {"x.exe", false, nullptr, nullptr, ""},
        {"x.exe /q -OUT=a /Out=b", true, "b", nullptr, ""},  // the last one wins
        {"x.exe /DIR=C:\\a b  c  ", false, nullptr, "C:\\a b  c", ""},
        {"x.exe /DIR=C:\\a b /Q", true, nullptr, "C:\\a", ""},
        {"x.exe \"/DIR=C:\\a b\" c", false, nullptr, "C:\\a b", ""},
        {"x.exe /DIR=\"C:\\a b\" c", false, nullptr, "C:\\a b", ""},
        {"x.exe /Z /QQ -OUTPUT=1 Q", false, nullptr, nullptr, ""},
        {"x.exe /Q=1 /OUT=a", false, "a", nullptr, "/Q=1"},
        {"x.exe /OUT /OUT=", false, nullptr, nullptr, "/OUT"},
        {"x.exe /OUT= /Q", true, nullptr, nullptr, "/OUT="},
        {"x.exe /DIR=", false, nullptr, nullptr, "/DIR="},
    };
    for (const Case& c : cases) {
        const SwitchParse parse = ParseSwitches(c.line, table);
        ASSERT_EQ(parse.values.size(), 3u);
        EXPECT_EQ(parse.values[0].given, c.q) << c.line;
        EXPECT_EQ(parse.values[1].given, c.out != nullptr) << c.line;
        if (c.out) EXPECT_EQ(parse.values[1].value, c.out) << c.line;
        EXPECT_EQ(parse.values[2].given, c.dir != nullptr) << c.line;
        if (c.dir) EXPECT_EQ(parse.values[2].value, c.dir) << c.line;
        EXPECT_EQ(parse.invalidArgument, c.invalid) << c.line;
    }
}

}  // namespace
}  // namespace zipsetup
