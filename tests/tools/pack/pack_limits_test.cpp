// What the packer may use and what its levels do: the cores its affinity
// and quotas allow, the encoders its memory holds, --threads, and ten
// distinct solid levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "tools/pack/support/pack_error.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/support/usable_cores.h"

namespace zipsetup::pack {
namespace {

TEST(UsableCores, TheMaskAndTheQuotasLimitTheCount) {
    struct Case {
        const char* what;
        CpuLimitReadings readings;
        unsigned expected;
    };
    const std::uint64_t cpus6to9 = 0x3C0;  // taskset -c 6-9
    const Case cases[] = {
        {"nothing known", {}, 1},
        {"no mask: the machine's count", {{}, 15}, 15},
        {"a CPU set on a 15-core machine", {{cpus6to9}, 15}, 4},
        {"a mask beyond 64 CPUs", {{~0ull, 0x3}, 66}, 66},
        {"cgroup v2 without a limit", {{cpus6to9}, 15, {"max 100000\n"}}, 4},
        {"cgroup v2 quota of 1.5 CPUs", {{0x7FFF}, 15, {"150000 100000\n"}}, 2},
        {"the tighter of the cgroup and one above it", {{0x7FFF}, 15, {"800000 100000", "300000 100000"}}, 3},
        {"a quota above the mask", {{cpus6to9}, 15, {"1000000 100000"}}, 4},
        {"cgroup v1 quota", {{0x7FFF}, 15, {}, "200000\n", "100000\n"}, 2},
        {"cgroup v1 without a quota", {{0x7FFF}, 15, {}, "-1\n", "100000\n"}, 15},
        {"a quota below one CPU", {{0x7FFF}, 15, {"10000 100000"}}, 1},
        {"unreadable files are no limit", {{0x7FFF}, 15, {"garbage"}, "x", ""}, 15},
        {"a job capped at 25 % of 16 CPUs", {{0xFFFF}, 16, {}, "", "", 2500}, 4},
        {"a job cap above the mask", {{0x3}, 16, {}, "", "", 5000}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CoresAllowed(c.readings), c.expected) << c.what;
}

TEST(UsableCores, ThreadsGivenByHandWinAndBadCountsAreRefused) {
    EXPECT_EQ(ParseThreads(""), 0u);
    EXPECT_EQ(ParseThreads("3"), 3u);
    for (const char* bad : {"0", "-2", "two", "3x", "1025"}) EXPECT_THROW(ParseThreads(bad), InputError) << bad;
    SetCoreCount(3);
    EXPECT_EQ(UsableCores(), 3u);
    SetCoreCount(0);
    EXPECT_GE(UsableCores(), 1u);
}

TEST(UsableCores, EncodersFitInThreeQuartersOfTheMemory) {
    const std::uint64_t mb = 1u << 20;
    EXPECT_EQ(EncodersThatFit(15, 700 * mb, 8192 * mb), 8u);
    EXPECT_EQ(EncodersThatFit(4, 700 * mb, 8192 * mb), 4u);
    EXPECT_EQ(EncodersThatFit(15, 700 * mb, 500 * mb), 1u);  // one always runs
    EXPECT_EQ(EncodersThatFit(15, 700 * mb, std::nullopt), 15u);
}

TEST(SolidLevels, EachLevelMakesItsOwnStream) {
    // Four letters, so every hash of a few bytes has many candidates, and
    // copies of earlier stretches at every distance: how deep and how long
    // a level looks shows in its bytes.
    std::mt19937 random(7);
    Bytes archive = "acgt";
    while (archive.size() < (1u << 20)) {
        if (random() % 2) {
            for (int n = 1 + random() % 40; n > 0; --n) archive += "acgt"[random() % 4];
        } else {
            const std::size_t length = 8 + random() % 60, from = random() % archive.size();
            archive += archive.substr(from, length);
        }
    }
    std::set<Bytes> streams;
    for (std::uint32_t level = 0; level <= 9; ++level) {
        SolidSettings settings;
        settings.preset = level;
        const Bytes stream = CompressSolid(ByteSpan(archive), {{archive.size(), false}}, settings);
        EXPECT_EQ(DecompressSolid(ByteSpan(stream), "level"), archive) << level;
        streams.insert(stream);
        std::printf("level %u: %zu bytes\n", level, stream.size());
    }
    EXPECT_EQ(streams.size(), 10u);
}

}  // namespace
}  // namespace zipsetup::pack
