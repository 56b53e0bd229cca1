// Where an archive member goes, and which member names are refused.
#pragma once

#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Names of this many bytes or more are refused.
constexpr std::size_t kMaxMemberNameBytes = 260;

// The target directory, a backslash unless it ends in one, and the member's
// name with every "/" turned into a backslash.
Text MemberDestination(const Text& targetDirectory, const Text& memberName);

// The components of that name below the target directory ("/" and "\\"
// alike separate them; empty ones, as in "a//b" or a trailing slash, drop).
std::vector<Text> MemberPathComponents(const Text& memberName);

// False for every name that Windows could resolve outside the target
// directory or to something other than a plain file there: a leading slash
// or backslash (absolute and UNC names), any colon (drive letters, alternate
// data streams), a component ending in a dot or a space ("." and ".."
// included), a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with or without an extension), and names of kMaxMemberNameBytes or more.
bool MemberNameIsSafe(const Text& memberName);

}  // namespace zipsetup
