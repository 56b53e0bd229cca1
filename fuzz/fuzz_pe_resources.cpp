// libFuzzer target: reading an executable's resource tree and writing it
// back, which the packaging tool does to whatever stub it is given. The
// input is the executable. A tree that reads must survive being written
// back into the same image unchanged: the rewritten image reads again, with
// the same resources (the order may differ: the writer sorts as the loader
// searches), and the rewritten image keeps every loader layout rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "package/pe_layout.h"
#include "package/pe_resources.h"

namespace {

using zipsetup::Bytes;
using zipsetup::ByteSpan;
using zipsetup::Resource;

auto Key(const Resource& r) {
    return std::tie(r.type.number, r.type.name, r.name.number, r.name.name, r.language, r.codePage, r.data);
}

std::vector<Resource> Sorted(std::vector<Resource> resources) {
    std::sort(resources.begin(), resources.end(),
              [](const Resource& a, const Resource& b) { return Key(a) < Key(b); });
    return resources;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const Bytes image(reinterpret_cast<const char*>(input), size);
    std::vector<Resource> resources;
    std::string error;
    if (!zipsetup::ReadResources(ByteSpan(image), &resources, &error)) return 0;
    Bytes rewritten;
    // Refusals (a signed image, no room for another section, an image
    // Windows would not load) are answers; an image the writer itself made
    // unloadable is a fault.
    if (!zipsetup::ReplaceResources(image, resources, &rewritten, &error)) {
        if (error.rfind(zipsetup::kLayoutFaultPrefix, 0) == 0) __builtin_trap();
        return 0;
    }
    if (!zipsetup::MeetsLoaderLayout(ByteSpan(rewritten), &error)) __builtin_trap();
    std::vector<Resource> back;
    if (!zipsetup::ReadResources(ByteSpan(rewritten), &back, &error)) __builtin_trap();
    const std::vector<Resource> before = Sorted(resources), after = Sorted(back);
    if (before.size() != after.size()) __builtin_trap();
    for (std::size_t i = 0; i < before.size(); ++i)
        if (Key(before[i]) != Key(after[i])) __builtin_trap();
    return 0;
}
