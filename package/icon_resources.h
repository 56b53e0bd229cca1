// An icon file (.ico) as the resources an executable carries it in: one
// RT_ICON per image and an RT_GROUP_ICON listing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "package/pe_resources.h"

namespace zipsetup {

// More images than any real icon file lists (every size from 16 to 256
// pixels at every colour depth is a few dozen).
inline constexpr std::uint16_t kMaxIconFileImages = 256;

// The resources for `iconFile` under the group name `groupName`, images
// numbered from 1, all in `language`. False, with the reason in `why`, when
// the bytes are not an icon file (reserved 0, type 1, one to
// kMaxIconFileImages images, every image inside the file, after the
// directory and sharing no byte with another). So the images' resources
// together hold fewer bytes than the file.
bool IconFileResources(ByteSpan iconFile, const std::u16string& groupName, std::uint16_t language,
                       std::vector<Resource>* resources, std::string* why);

}  // namespace zipsetup
