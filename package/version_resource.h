// The version resource (VS_VERSIONINFO) of an executable: the fixed part
// with the numeric versions and one table of Unicode strings, as Explorer's
// Details tab, the elevation prompt and download checks read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// The string table's language: Chinese (PRC), Unicode (code page 1200).
inline constexpr std::uint16_t kVersionLanguage = 0x0804;
inline constexpr std::uint16_t kVersionCodePage = 1200;

struct VersionResource {
    // Four 16-bit parts, most significant first; all zero when not given.
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    // Key and value pairs in UTF-8, written in this order; empty values and
    // values that are not UTF-8 are left out.
    std::vector<std::pair<std::string, std::string>> strings;
};

// The resource's bytes (the RT_VERSION resource data).
Bytes BuildVersionResource(const VersionResource& version);

// "1.2.3" or "1.2.3.4", each part a decimal number from 0 to 65535; a
// missing fourth part is 0. False for anything else.
bool ParseVersionNumber(const std::string& text, std::array<std::uint16_t, 4>* parts);

}  // namespace zipsetup
