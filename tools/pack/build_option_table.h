// The options of `build`, one row each. The command line and the project
// file are both made from this table: an option `--key` is the key `key`
// of the project file.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/commands.h"

namespace zipsetup::pack {

enum class OptionKind {
    kText,  // taken as it is
    kPath,  // in a project file, relative to the file's folder
    kFlag,  // a switch: --key turns it on, --no-key off; true or false in a project file
    kNumber,  // a whole number, taken as text; a number or a string in a project file
};

struct BuildOptionRow {
    const char* key;                  // "license-title": the option --license-title, the key license-title
    const char* shortFlag;            // "-o", or nullptr
    std::string BuildOptions::*field; // nullptr for a switch
    OptionKind kind;
    const char* help;
    const char* listSeparator;        // a project file may give an array, joined by this; nullptr: only a string
    const char* example;              // shown commented out by `init`; nullptr: not shown
    bool required;                    // on the command line or in the project file
    bool BuildOptions::*flag = nullptr;  // a switch's member
};

const std::vector<BuildOptionRow>& BuildOptionTable();

// The row of a key, or nullptr.
const BuildOptionRow* FindBuildOption(const std::string& key);

}  // namespace zipsetup::pack
