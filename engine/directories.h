// Creating a directory together with its missing parents.
#pragma once

#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Creates every missing level of `path`, from the root down, one
// CreateDirectory per level. A drive ("C:"), a leading backslash and a UNC
// server and share are taken as given. False when a level cannot be created.
// `made` (may be null) gets each level created, from the top down.
bool CreateDirectoryLevels(const Text& path, std::vector<Text>* made = nullptr);

// The deepest existing folder on the way to `path` (the path itself when it
// is there; a drive's root as "C:\"), where the folder dialog opens; empty
// when no level exists, or for an empty path.
Text NearestExistingFolder(const Text& path);

}  // namespace zipsetup
