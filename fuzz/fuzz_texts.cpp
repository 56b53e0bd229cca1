// libFuzzer target: the text operations that take texts from the package and
// the registry: SplitRegistryPath, SplitText and FindBetweenText.
// The input is split at its first two zero bytes into a text and two
// markers (or a separator).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "engine/registry.h"

namespace {

// True when `position` (0-based) is where a character of `text` begins.
bool OnCharacterBoundary(const std::string& text, std::size_t position) {
    std::size_t i = 0;
    while (i < position) i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    return i == position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(input), size);
    const std::size_t first = all.find('\0');
    const std::size_t second = first == std::string::npos ? first : all.find('\0', first + 1);
    const std::string text = all.substr(0, first);
    const std::string a = first == std::string::npos ? std::string() : all.substr(first + 1, second - first - 1);
    const std::string b = second == std::string::npos ? std::string() : all.substr(second + 1);

    // The registry path: key and value name put back together give the path.
    const zipsetup::RegistryPath split = zipsetup::SplitRegistryPath(text);
    if (split.valueName.empty()) {
        if (split.keyPath != text && split.keyPath + "\\" != text) __builtin_trap();
    } else {
        if (split.keyPath + "\\" + split.valueName != text) __builtin_trap();
        if (split.valueName.find('\\') != std::string::npos &&
            OnCharacterBoundary(text, split.keyPath.size() + 1 + split.valueName.rfind('\\')))
            __builtin_trap();
    }

    // Splitting: the pieces joined with the separator give the text back,
    // apart from one trailing separator that adds no piece.
    const std::vector<zipsetup::Text> pieces = zipsetup::SplitText(text, a);
    if (text.empty() && !pieces.empty()) __builtin_trap();
    if (!text.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? a : std::string()) + pieces[i];
        if (joined != text && joined + a != text) __builtin_trap();
    }

    // FindBetweenText: the result and the position agree with the text.
    for (bool ignoreCase : {false, true}) {
        std::int64_t position = 0;
        const zipsetup::Text between = zipsetup::FindBetweenText(text, a, b, 1, ignoreCase, &position);
        if (position == -1) {
            if (!between.empty()) __builtin_trap();
        } else {
            if (position < 1 || static_cast<std::size_t>(position) > text.size() + 1) __builtin_trap();
            if (text.compare(static_cast<std::size_t>(position - 1), between.size(), between) != 0)
                __builtin_trap();
        }
    }
    return 0;
}
