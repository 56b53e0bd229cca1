// The installer's window takes its large and small icon from the first
// 32 px and 16 px images whose directory entry counts at least 16 colours
// (ui/picture/icon_choice.h), and the file's last image otherwise. True-
// colour and 256-colour images count 0 colours there by convention, so an
// icon of such images would show its last image at both sizes. The packer
// marks them instead.
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// The icon file with the colour count of its first 32 px and 16 px images of
// 8 bits or more set to 255 where no image of that size counts 16 colours or
// more; `marked` names the sizes marked ("32 px and 16 px"), empty when none.
// Anything that is not an icon or cursor file is returned unchanged.
Bytes MarkWindowIconSizes(const Bytes& icon, std::string* marked);

}  // namespace zipsetup::pack
