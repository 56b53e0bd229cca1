// A whole installation by the installer's own code on the simulated
// platform, in this process, timed where the installer works: the package
// is read once into memory (standing for the executable's image), then
// InstallerMain runs with the user's clicks queued: accept, the path
// C:\target, install.
//
//   install_bench ROOT PACKAGE
//
// ROOT is the host folder standing for C:\ (ROOT/target must exist).
// Prints one line: seconds and processor seconds of RunInstallation (from
// its first log entry to the first entry of the finishing step), of the
// whole InstallerMain (start-up check included), the peak resident size in
// KiB, whether the installation succeeded, then the seconds of its two
// phases: the archive's write (the solid stream decoded onto the disk, the
// 3000 ms pause on the virtual clock costing nothing) and the extraction.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/installer_main.h"
#include "platform/host/host_events.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "platform/window_layout.h"

namespace {

struct Clock {
    double wall, cpu;
};

Clock Now() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec * 1e-6;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, cpu};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zipsetup;
    if (argc != 3) {
        std::fprintf(stderr, "usage: install_bench ROOT PACKAGE\n");
        return 2;
    }
    // The package read straight into its final place: one copy, as an image.
    Bytes package;
    {
        const int fd = ::open(argv[2], O_RDONLY);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            std::perror(argv[2]);
            return 2;
        }
        package.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < package.size()) {
            const ssize_t got = ::read(fd, &package[done], package.size() - done);
            if (got <= 0) {
                std::perror(argv[2]);
                return 2;
            }
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
    }
    host::SetRootFolder(argv[1]);
    host::ResetHostPlatform();
    host::CreateUserFolders();
    host::ResetWindowModel();
    ResetInstallerForNextRun();
    host::SetEmbeddedPackage(std::move(package));

    Clock runStart{}, runEnd{}, written{}, extractStart{}, extractEnd{};
    int logEntries = 0;
    bool extracted = false;
    host::SetEventSink([&](const host::HostEvent& event) {
        if (event.event != "log") return;
        const std::string& text = *event.Text("text");
        if (logEntries++ == 0) runStart = Now();
        if (text == "正在提取文件。。。") written = Now();
        if (text == "正在解压文件。。。") extractStart = Now();
        if (text == "正在解压完毕！") {
            extracted = true;
            extractEnd = Now();
        }
        if (text == "正在创建桌面快捷方式图标！") runEnd = Now();
    });
    host::QueueUserAction(host::UserAction{host::UserActionKind::Click, ControlId::AcceptButton, Text()});
    host::QueueUserAction(host::UserAction{host::UserActionKind::SetPathText, ControlId::PathBox, "C:\\target"});
    host::QueueUserAction(host::UserAction{host::UserActionKind::Click, ControlId::AcceptButton, Text()});

    const Clock mainStart = Now();
    try {
        FinishOrderlyEnd(InstallerMain());
    } catch (const host::ProcessExit&) {
    }
    const Clock mainEnd = Now();
    host::SetEventSink(nullptr);
    if (runEnd.wall == 0) runEnd = mainEnd;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.6f %.6f %.6f %ld %s %.6f %.6f\n", runEnd.wall - runStart.wall, runEnd.cpu - runStart.cpu,
                mainEnd.wall - mainStart.wall, mainEnd.cpu - mainStart.cpu, usage.ru_maxrss,
                extracted ? "installed" : "failed", written.wall - runStart.wall, extractEnd.wall - extractStart.wall);
    return extracted ? 0 : 1;
}
