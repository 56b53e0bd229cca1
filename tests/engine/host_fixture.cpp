/*
 * Builds and clears away the simulated machine around each test, and gives tests access to its
 * files by Windows path. SetUp makes a temporary folder, resets the platform and the window model,
 * and then installs a sink that stores each event with its tick; TearDown undoes this. The file
 * helpers go through Host, so they follow the same path mapping as the simulated platform.
 */
#include "tests/engine/host_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"

namespace zipsetup::testing {

namespace fs = std::filesystem;

void HostTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "zipsetup-engine-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // A subfolder, so a test can check that nothing lands beside drive C:.
    root_ = pattern + "/C";
    fs::create_directory(root_);
    host::ResetHostPlatform();
    host::ResetWindowModel();
    host::SetRootFolder(root_);
    host::CreateUserFolders();
    events_.clear();
    eventTicks_.clear();
    // Installed last, so nothing from the preparation above is collected. CurrentTick is used
    // because TickCount would move the clock on with every event.
    host::SetEventSink([this](const host::HostEvent& event) {
        events_.push_back(event);
        eventTicks_.push_back(host::CurrentTick());
    });
}

void HostTest::TearDown() {
    // The sink holds a pointer to this fixture and must be gone before the fixture is.
    host::SetEventSink(nullptr);
    std::error_code ignored;
    // Removes the temporary folder around "C" as well; with the error code, a failed removal
    // neither throws nor fails the test.
    fs::remove_all(fs::path(root_).parent_path(), ignored);
}

std::string HostTest::Host(const Text& windowsPath) const {
    const auto path = host::HostPathOf(windowsPath);
    EXPECT_TRUE(path.has_value()) << windowsPath;
    // EXPECT_TRUE doesn't stop the test, so a path that maps to nothing still gets a harmless
    // place below the root.
    return path.value_or(root_ + "/unmapped");
}

void HostTest::WriteFile(const Text& windowsPath, const std::string& bytes) const {
    std::ofstream out(Host(windowsPath), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << windowsPath;
}

std::string HostTest::ReadFile(const Text& windowsPath) const {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    std::ostringstream bytes;
    // A missing file reads as "", just like an empty one; use Exists to tell them apart.
    bytes << in.rdbuf();
    return bytes.str();
}

void HostTest::MakeDirectory(const Text& windowsPath) const {
    fs::create_directories(Host(windowsPath));
}

bool HostTest::Exists(const Text& windowsPath) const { return fs::exists(Host(windowsPath)); }

std::vector<std::string> HostTest::TreeUnderRoot() const {
    std::vector<std::string> tree;
    // Starts one level above root_, so entries begin with "C" and anything written beside the
    // drive shows up too. The iteration order is unspecified, hence the sort.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(root_).parent_path())) {
        tree.push_back(fs::relative(entry.path(), fs::path(root_).parent_path()).string());
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<host::HostEvent> HostTest::EventsNamed(const std::string& name) const {
    std::vector<host::HostEvent> found;
    for (const auto& event : events_) {
        if (event.event == name) found.push_back(event);
    }
    return found;
}

std::vector<std::string> HostTest::LogEntries() const {
    std::vector<std::string> entries;
    for (const auto& event : EventsNamed("log")) entries.push_back(*event.Text("text"));
    return entries;
}

}  // namespace zipsetup::testing
