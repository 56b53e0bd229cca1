// A program's command line read as Windows programs read it
// (CommandLineToArgvW), and switches picked out of it by a table.
//
// The line is GBK bytes: a lead byte takes the byte after it into one
// character, so a second byte 0x5C is never a backslash before a quote.
#pragma once

#include <cstddef>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// One argument after the program's name, and where it starts in the line.
struct CommandLineArgument {
    Text text;
    std::size_t rawStart = 0;  // byte offset of its first character in the line
};

// The arguments after the program's name. The name ends at the next quote
// when the line starts with one, else at the first blank; after it, blanks
// (space, tab) separate arguments outside quotes, 2n backslashes before a
// quote give n and the quote opens or closes quoting, 2n + 1 give n and a
// literal quote, other backslashes are literal, and inside quotes "" gives
// a literal quote and ends the quoting.
std::vector<CommandLineArgument> SplitCommandLine(const Text& commandLine);

enum class SwitchKind {
    Flag,       // /NAME
    Value,      // /NAME=value
    LastValue,  // /NAME=value; when no known switch follows it and it is
                // written unquoted, the rest of the line verbatim (an unquoted
                // path with blanks)
};

struct SwitchRule {
    const char* name;  // without its prefix; compared ignoring ASCII case
    SwitchKind kind;
};

struct SwitchValue {
    bool given = false;
    Text value;
    Text argument;  // as written (for LastValue taking the rest: that text)
};

struct SwitchParse {
    std::vector<SwitchValue> values;  // by the table's index; the last one given wins
    // The first argument that names a switch of the table in a form it does
    // not take (a flag with "=", a value switch without "=" or with an
    // empty value), as written; empty when there is none.
    Text invalidArgument;
};

// Switches begin with "/" or "-". Arguments that name no switch of the table
// are ignored.
SwitchParse ParseSwitches(const Text& commandLine, const std::vector<SwitchRule>& table);

}  // namespace zipsetup
