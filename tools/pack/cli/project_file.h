// The project file: the options of `build` as keys of a TOML file, so a
// publisher keeps one file under version control instead of a command line.
#pragma once

#include <set>
#include <string>

#include "tools/pack/cli/commands.h"

namespace zipsetup::pack {

// Reads `path`, UTF-8 (with or without a byte-order mark) whatever the
// text encoding of the licence and notice files; InputError naming the
// first byte that is not UTF-8, or a UTF-16 file. Keys are the rows of the option table; path
// values are made relative to the file's folder; a list value is allowed
// where the row has a separator. InputError with file, line and key for a
// syntax error, an unknown key, a value of the wrong type or an empty path.
BuildOptions ReadProjectFile(const std::string& path);

// The options to build with: each row given on the command line (its key in
// `givenOnCommandLine`) from `commandLine`, every other from the project
// file when there is one. InputError for a required option given nowhere.
BuildOptions MergeBuildOptions(const BuildOptions& commandLine, const std::set<std::string>& givenOnCommandLine,
                               const std::string& projectFile);

}  // namespace zipsetup::pack
