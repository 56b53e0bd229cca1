// An icon file (.ico) as the resources an executable carries it in: one
// RT_ICON per image and an RT_GROUP_ICON listing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "package/pe_resources.h"

namespace zipsetup {

// The resources for `iconFile` under the group name `groupName`, images
// numbered from 1, all in `language`. False, with the reason in `why`, when
// the bytes are not an icon file (reserved 0, type 1, at least one image,
// every image inside the file).
bool IconFileResources(ByteSpan iconFile, const std::u16string& groupName, std::uint16_t language,
                       std::vector<Resource>* resources, std::string* why);

}  // namespace zipsetup
