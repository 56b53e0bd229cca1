/*
 * Cuts text at single-byte separators without cutting through a two-byte character.
 */
#include "common/gbk_characters.h"

namespace zipsetup {

std::vector<Text> SplitGbk(const Text& text, std::string_view separators) {
    std::vector<Text> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // With a backslash as separator, the bytes 81 5C stay in one part; a lead byte at the very
        // end is handled as a single byte.
        if (IsGbkLeadByte(byte) && i + 1 < text.size()) {
            parts.back() += text[i];
            parts.back() += text[++i];
        } else if (separators.find(text[i]) != std::string_view::npos) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

}  // namespace zipsetup
