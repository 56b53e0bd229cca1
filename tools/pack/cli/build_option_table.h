// The options of `build`, one row each. The command line and the project
// file are both made from this table: an option `--key` is the key `key`
// of the project file. The rows of the options that fill a package field
// come from package/package_fields.def; the others are written here.
#pragma once

#include <string>
#include <vector>

#include "package/setup_package.h"
#include "tools/pack/cli/build_options.h"

namespace zipsetup::pack {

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
    int packageField = -1;               // the PackageField it fills, or -1
};

const std::vector<BuildOptionRow>& BuildOptionTable();

// The row of a key, or nullptr.
const BuildOptionRow* FindBuildOption(const std::string& key);

// The row of the option that fills `field`, or nullptr (the archive, the
// uninstaller).
const BuildOptionRow* FieldOption(PackageField field);

}  // namespace zipsetup::pack
