// The simulated platform itself: how Windows paths land on drive C:, and
// the Windows file rules it imitates.
#include "platform/host/host_platform.h"

#include <gtest/gtest.h>

#include "engine/file_attributes.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class HostPlatformTest : public HostTest {};

TEST_F(HostPlatformTest, WindowsPathsMapIntoTheRootOrNowhere) {
    // Gives the relative cases a known base, two folders below the root.
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\Users\\User"));
    EXPECT_EQ(host::CurrentDirectoryPath(), "C:\\Users\\User");
    struct Case {
        Text windows;
        const char* host;  // below the root; nullptr: maps to nothing
    };
    const Case cases[] = {
        {"C:\\", ""},
        {"c:\\a\\b", "/a/b"},
        {"C:/a/b", "/a/b"},
        {"\\", ""},                        // the root of the current drive
        {"\\x", "/x"},
        {"rel\\f.txt", "/Users/User/rel/f.txt"},
        {"C:rel", "/Users/User/rel"},     // C:'s current directory
        {"..\\..\\..\\..\\up", "/up"},     // never above the root
        {"C:\\a\\.\\b\\..\\c", "/a/c"},
        {"C:\\a\\name. . ", "/a/name"},    // trailing dots and spaces dropped
        {"C:\\\xce\xc4\\\xbc\xfe", "/\xe6\x96\x87/\xe4\xbb\xb6"},
        {"D:\\x", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:\\a:stream", nullptr},
        {"C:\\a\\b?", nullptr},
        {"C:\\a\\CON", nullptr},
        {"C:\\a\\nul.txt", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto mapped = host::HostPathOf(c.windows);
        if (c.host == nullptr) {
            EXPECT_FALSE(mapped.has_value()) << c.windows;
        } else {
            EXPECT_EQ(mapped.value_or("(none)"), root_ + c.host) << c.windows;
        }
    }
}

TEST_F(HostPlatformTest, FileExistsLikeFindFirstFile) {
    MakeDirectory("C:\\dir");
    WriteFile("C:\\dir\\f", "x");
    // A folder is found just as a file is, so true doesn't mean that the path can be opened for
    // writing.
    EXPECT_TRUE(platform::FileExists("C:\\dir"));
    EXPECT_TRUE(platform::FileExists("C:\\dir\\f"));
    EXPECT_FALSE(platform::FileExists("C:\\dir\\"));  // a trailing separator finds nothing
    EXPECT_FALSE(platform::FileExists("C:\\dir\\g"));
    EXPECT_FALSE(platform::FileExists("D:\\dir"));
}

TEST_F(HostPlatformTest, CreateAlwaysRefusesReadOnlyAndUnaskedHiddenOrSystemFiles) {
    struct Case {
        std::uint32_t existing, requested;
        bool created;
    };
    // A hidden or system file is replaced only if the request carries the same bit: hidden over
    // hidden works, hidden over system doesn't. The archive bit on the old file is no obstacle.
    const Case cases[] = {
        {kFileAttributeNormal, kFileAttributeNormal, true},
        {kFileAttributeReadOnly, kFileAttributeNormal, false},
        {kFileAttributeHidden, kFileAttributeNormal, false},
        {kFileAttributeHidden, kFileAttributeHidden, true},
        {kFileAttributeSystem, kFileAttributeHidden, false},
        {kFileAttributeArchive, kFileAttributeNormal, true},
    };
    for (const Case& c : cases) {
        WriteFile("C:\\f", "old");
        ASSERT_TRUE(platform::SetFileAttributes("C:\\f", c.existing));
        platform::WriteFileHandle* file = platform::CreateFileForWriting("C:\\f", c.requested);
        EXPECT_EQ(file != nullptr, c.created) << c.existing << " " << c.requested;
        if (file) {
            // Needed before the next round, since a file still open for writing can't be opened
            // again.
            platform::CloseFile(file);
            EXPECT_EQ(ReadFile("C:\\f"), "");  // truncated
        }
        // Takes back this round's bits; a file left read-only would get in the way of the next
        // WriteFile.
        ASSERT_TRUE(platform::SetFileAttributes("C:\\f", kFileAttributeNormal));
    }
    // A folder can't be opened as a file.
    EXPECT_EQ(platform::CreateFileForWriting("C:\\Users", kFileAttributeNormal), nullptr);
}

TEST_F(HostPlatformTest, AFileOpenForWritingCannotBeOpenedAgainOrDeleted) {
    platform::WriteFileHandle* file = platform::CreateFileForWriting("C:\\f", kFileAttributeNormal);
    ASSERT_NE(file, nullptr);
    // The open handle blocks both a second opening and deletion; once it is closed, the read-only
    // bit alone still blocks deletion until it is cleared.
    EXPECT_EQ(platform::CreateFileForWriting("C:\\f", kFileAttributeNormal), nullptr);
    EXPECT_FALSE(platform::DeleteFile("C:\\f"));
    platform::CloseFile(file);
    ASSERT_TRUE(platform::SetFileAttributes("C:\\f", kFileAttributeReadOnly));
    EXPECT_FALSE(platform::DeleteFile("C:\\f"));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\f", kFileAttributeNormal));
    EXPECT_TRUE(platform::DeleteFile("C:\\f"));
    // The value Windows gives for a path whose attributes can't be read, here because the file is
    // gone.
    EXPECT_EQ(host::FileAttributesOf("C:\\f"), 0xFFFFFFFFu);
    EXPECT_EQ(host::FileAttributesOf("C:\\Users"), kFileAttributeDirectory);
}

TEST_F(HostPlatformTest, DosDatesConvertTheWindowsWay) {
    struct Case {
        // The date packs years since 1980 above bit 9, the month above bit 5 and the day below;
        // the time packs hour, minute and half seconds at bits 11, 5 and 0. 0x5A8C is 45, 4 and
        // 12, so 2025-04-12, and a seconds field of 29 means 58.
        std::uint16_t date, time;
        bool valid;
        std::int64_t unixSeconds;
    };
    const Case cases[] = {
        {0x0021, 0x0000, true, 315532800},                         // 1980-01-01 00:00:00
        {0x5A8C, 0x6000, true, 1744459200},                        // 2025-04-12 12:00:00
        {(44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, true, 1709251198},  // 2024-02-29 23:59:58
        {(45 << 9) | (2 << 5) | 29, 0, false, 0},                  // 2025 is no leap year
        {0x0000, 0x0000, false, 0},                                 // day and month 0
        {(1 << 5) | 1, 24 << 11, false, 0},                        // hour 24
        {(1 << 5) | 1, 60 << 5, false, 0},                         // minute 60
        {(1 << 5) | 1, 30, false, 0},                              // second 60
        {(13 << 5) | 1, 0, false, 0},                              // month 13
    };
    for (const Case& c : cases) {
        std::uint64_t fileTime = 0;
        EXPECT_EQ(platform::DosDateTimeToFileTime(c.date, c.time, &fileTime), c.valid) << c.date;
        if (c.valid) {
            // File times count 100-nanosecond steps from 1601, and 11644473600 is the number of
            // seconds from there to 1970. For 1980-01-01 the sum is 11960006400 seconds, times
            // 10000000. No time zone is applied.
            EXPECT_EQ(fileTime, static_cast<std::uint64_t>(c.unixSeconds + 11644473600LL) * 10000000u)
                << c.date;
        }
    }
}

TEST_F(HostPlatformTest, TheTickCountMovesOnWithEveryLook) {
    // Starts at the largest value: the first look returns it and moves the clock by one, so the
    // second sees 0 after the wrap. Because each look moves the clock, a loop that polls TickCount
    // comes to an end without real time passing.
    host::SetTickCount(0xFFFFFFFFu);
    EXPECT_EQ(platform::TickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(platform::TickCount(), 0u);
    EXPECT_EQ(host::CurrentTick(), 1u);
}

TEST_F(HostPlatformTest, ExitAndFatalErrorEndTheSimulatedProcess) {
    try {
        // Both calls leave by throwing, so the line after each is reached only if the simulated
        // process lives on.
        platform::ExitProcess(3);
        ADD_FAILURE();
    } catch (const host::ProcessExit& exit) {
        EXPECT_EQ(exit.exitCode, 3);
    }
    try {
        platform::FatalError("boom");
        ADD_FAILURE();
    } catch (const host::ProcessExit& exit) {
        EXPECT_EQ(exit.exitCode, -1);
    }
    // FatalError reports its text and then ends the process as well, so two exits are recorded
    // along with one "fatal".
    ASSERT_EQ(EventsNamed("exit").size(), 2u);
    EXPECT_EQ(*EventsNamed("fatal").at(0).Text("text"), "boom");
}

}  // namespace
}  // namespace zipsetup
