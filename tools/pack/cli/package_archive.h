// The archive field of `build`: the software's files from --folder, --files
// or --zip, checked, in the form and at the effort asked.
#pragma once

#include <cstddef>
#include <string>

#include "common/bytes.h"
#include "tools/pack/cli/build_options.h"
#include "tools/pack/solid/solid_archive.h"

namespace zipsetup::pack {

// Where the software's files come from, as the option that gave them
// ("--folder app").
std::string FilesOrigin(const BuildOptions& options);

// The archive; its member count in `memberCount`. Warns about a program to
// start or a shortcut target that is not among the members, and about
// members outside any folder.
Bytes MakeArchive(const BuildOptions& options, ArchiveCompression compression, int effort, std::size_t* memberCount);

}  // namespace zipsetup::pack
