// A fresh simulated machine for each test: drive C: in a new temporary
// folder, nothing in the registry, no window, and every event the platform
// shows collected. The installer's own record is not touched: each test
// builds the record it passes to the engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/host/host_events.h"

namespace zipsetup::testing {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of a Windows path on drive C:.
    std::string Host(const Text& windowsPath) const;
    // Real files under the root, by Windows path.
    void WriteFile(const Text& windowsPath, const std::string& bytes) const;
    std::string ReadFile(const Text& windowsPath) const;
    void MakeDirectory(const Text& windowsPath) const;
    bool Exists(const Text& windowsPath) const;
    // Every file and folder under the root, as paths relative to it.
    std::vector<std::string> TreeUnderRoot() const;

    // Events with this name, in order.
    std::vector<host::HostEvent> EventsNamed(const std::string& name) const;
    // The "text" of each "log" event.
    std::vector<std::string> LogEntries() const;

    std::string root_;
    std::vector<host::HostEvent> events_;
    std::vector<std::uint32_t> eventTicks_;  // the tick count at each event
};

}  // namespace zipsetup::testing
