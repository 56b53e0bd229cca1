/*
 * Turns a GBK command line into switch values, one slot per entry of the caller's table. The line
 * is first split by quote and backslash rules, and each argument keeps its start offset in the raw
 * line; each is then matched to the table by name and checked against its rule's kind. The raw
 * line stays in use after the split, because a LastValue switch may take its text straight from
 * there, blanks included. Arguments that match no table entry are passed over without an error.
 */
#include "common/command_line.h"

#include "common/gbk_characters.h"

namespace zipsetup {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const Text& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return i == a.size() && b[i] == '\0';
}

// Where the program's name ends and the first argument may begin.
std::size_t SkipProgramName(const Text& line) {
    std::size_t i = 0;
    // Backslashes don't escape here: a quoted name runs to the next quote, or to the end of the
    // line if none follows.
    if (!line.empty() && line[0] == '"') {
        i = 1;
        while (i < line.size() && line[i++] != '"') {
        }
    } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    return i;
}

struct NamedSwitch {
    int index = -1;  // in the table; -1: not a switch of it
    bool hasValue = false;
    Text name;
    Text value;
};

NamedSwitch Name(const Text& argument, const std::vector<SwitchRule>& table) {
    NamedSwitch named;
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return named;
    // The first equals sign splits, so /D=a=b has the name D and the value a=b. hasValue tells /S
    // from /S=, whose value is empty in both cases.
    const std::size_t equals = argument.find('=');
    named.hasValue = equals != Text::npos;
    named.name = argument.substr(1, named.hasValue ? equals - 1 : Text::npos);
    if (named.hasValue) named.value = argument.substr(equals + 1);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (SameIgnoringCase(named.name, table[i].name)) named.index = static_cast<int>(i);
    return named;
}

}  // namespace

std::vector<CommandLineArgument> SplitCommandLine(const Text& line) {
    std::vector<CommandLineArgument> arguments;
    std::size_t i = SkipProgramName(line);
    while (i < line.size()) {
        CommandLineArgument argument;
        // ParseSwitches needs this offset to find the argument's text in the raw line.
        argument.rawStart = i;
        Text& d = argument.text;
        int quotes = 0;       // 1: inside quotes
        std::size_t backslashes = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (IsBlank(c) && quotes == 0) break;
            if (c == '\\') {
                d += c;
                ++backslashes;
                ++i;
            } else if (c == '"') {
                // The backslashes before this quote are already in the text, so half of them are
                // cut off again: two leave one and the quote delimits, three leave one followed by
                // a literal quote.
                if (backslashes % 2 == 0) {
                    d.resize(d.size() - backslashes / 2);
                    ++quotes;
                } else {
                    d.resize(d.size() - backslashes / 2 - 1);
                    d += '"';
                }
                ++i;
                backslashes = 0;
                // A run of quotes: each third one is a literal quote.
                while (i < line.size() && line[i] == '"') {
                    // The third quote also ends the quoted state: "a""b c" gives a"b and then c,
                    // since the blank now separates.
                    if (++quotes == 3) {
                        d += '"';
                        quotes = 0;
                    }
                    ++i;
                }
                // Two means opened and closed, so blanks separate again.
                if (quotes == 2) quotes = 0;
            } else {
                d += c;
                backslashes = 0;
                ++i;
                // A GBK trail byte can have the value of a backslash; copying it with its lead
                // byte keeps it from counting as an escape.
                if (IsGbkLeadByte(static_cast<unsigned char>(c)) && i < line.size()) d += line[i++];
            }
        }
        arguments.push_back(argument);
        while (i < line.size() && IsBlank(line[i])) ++i;
    }
    return arguments;
}

SwitchParse ParseSwitches(const Text& commandLine, const std::vector<SwitchRule>& table) {
    SwitchParse parse;
    parse.values.resize(table.size());
    const std::vector<CommandLineArgument> arguments = SplitCommandLine(commandLine);
    auto invalid = [&parse](const Text& argument) {
        // The first invalid argument is the one kept; parsing goes on after it.
        if (parse.invalidArgument.empty()) parse.invalidArgument = argument;
    };
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        const CommandLineArgument& argument = arguments[a];
        const NamedSwitch named = Name(argument.text, table);
        if (named.index < 0) continue;
        const SwitchRule& rule = table[static_cast<std::size_t>(named.index)];
        SwitchValue value;
        value.given = true;
        value.argument = argument.text;
        value.value = named.value;
        if (rule.kind == SwitchKind::Flag) {
            if (named.hasValue) {
                invalid(argument.text);
                continue;
            }
            // A repeated switch overwrites its earlier value.
            parse.values[static_cast<std::size_t>(named.index)] = value;
            continue;
        }
        if (!named.hasValue) {
            invalid(argument.text);
            continue;
        }
        bool tookRest = false;
        if (rule.kind == SwitchKind::LastValue && a + 1 < arguments.size()) {
            bool switchFollows = false;
            for (std::size_t b = a + 1; b < arguments.size(); ++b)
                if (Name(arguments[b].text, table).index >= 0) switchFollows = true;
            // Written unquoted: the line holds the prefix, the name and "="
            // exactly where the argument starts, and no quote after them.
            const std::size_t valueStart = argument.rawStart + 1 + named.name.size() + 1;
            // For p.exe /D=C:\A B with D as LastValue, rawStart is 6 and valueStart 9, so the
            // value becomes C:\A B instead of C:\A. A match here also proves that valueStart lies
            // within the line, which substr below needs.
            const bool unquoted = commandLine.compare(argument.rawStart, valueStart - argument.rawStart,
                                                      argument.text, 0, valueStart - argument.rawStart) == 0 &&
                                  commandLine.find('"', valueStart) == Text::npos;
            if (!switchFollows && unquoted) {
                Text rest = commandLine.substr(valueStart);
                while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
                value.value = rest;
                value.argument = commandLine.substr(argument.rawStart, valueStart - argument.rawStart) + rest;
                tookRest = true;
            }
        }
        if (value.value.empty()) {
            invalid(value.argument);
        } else {
            parse.values[static_cast<std::size_t>(named.index)] = value;
        }
        // The remaining arguments are now part of this value, and none of them names a table
        // switch.
        if (tookRest) break;
    }
    return parse;
}

}  // namespace zipsetup
