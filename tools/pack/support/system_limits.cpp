// The readings behind usable_cores.h, from the system the packer runs on.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/pack/support/usable_cores.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace zipsetup::pack {

#ifdef _WIN32

CpuLimitReadings ReadCpuLimits() {
    CpuLimitReadings readings;
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        readings.affinityMask.push_back(static_cast<std::uint64_t>(processMask));
    readings.onlineCpus = std::thread::hardware_concurrency();
    // A job's hard cap (a build service's sandbox); a weight is no limit.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, nullptr) &&
        (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE)) {
        if (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) readings.jobCpuRate = rate.CpuRate;
        // MinRate and MaxRate share the rate's DWORD (low and high word);
        // MinGW's header names neither, nor their flag.
        constexpr DWORD kMinMaxRate = 0x10;
        if (rate.ControlFlags & kMinMaxRate) readings.jobCpuRate = (rate.CpuRate >> 16) & 0xFFFF;
    }
    return readings;
}

std::optional<std::uint64_t> AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    // A 32-bit packer cannot use more than its own address space either.
    std::uint64_t available = std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
    // A job's limit on the process's or the whole job's committed memory (a
    // build service's sandbox).
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
            available = std::min<std::uint64_t>(available, job.ProcessMemoryLimit);
        if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) available = std::min<std::uint64_t>(available, job.JobMemoryLimit);
    }
    return available;
}

#else

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// The process's cgroup v2 path ("0::/a/b"), or of a v1 hierarchy that
// has `controller`.
std::string CgroupPath(const std::string& controller) {
    std::istringstream lines(FileText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controller.empty() ? controllers.empty() : ("," + controllers + ",").find("," + controller + ",") !=
                                                           std::string::npos)
            return path;
    }
    return std::string();
}

// The folder of the cgroup and each one above it up to the mount point.
// Inside a container the path names the host's hierarchy while the mount
// shows the container's own cgroup: then only the mount point is read.
std::vector<std::string> CgroupFolders(const std::string& mount, std::string path) {
    std::vector<std::string> folders;
    if (!Exists(mount + path)) path.clear();
    while (!path.empty() && path != "/") {
        folders.push_back(mount + path);
        path = path.substr(0, path.rfind('/'));
    }
    folders.push_back(mount);
    return folders;
}

}  // namespace

CpuLimitReadings ReadCpuLimits() {
    CpuLimitReadings readings;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (cpu % 64 == 0) readings.affinityMask.push_back(0);
            if (CPU_ISSET(cpu, &set)) readings.affinityMask.back() |= std::uint64_t{1} << (cpu % 64);
        }
    }
    readings.onlineCpus = std::thread::hardware_concurrency();
    for (const std::string& folder : CgroupFolders("/sys/fs/cgroup", CgroupPath("")))
        if (Exists(folder + "/cpu.max")) readings.cpuMax.push_back(FileText(folder + "/cpu.max"));
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
        const std::string folder = CgroupFolders(mount, CgroupPath("cpu")).front();
        if (!Exists(folder + "/cpu.cfs_quota_us")) continue;
        readings.cfsQuota = FileText(folder + "/cpu.cfs_quota_us");
        readings.cfsPeriod = FileText(folder + "/cpu.cfs_period_us");
        break;
    }
    return readings;
}

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> available;
    std::istringstream lines(FileText("/proc/meminfo"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("MemAvailable:", 0) == 0) available = std::stoull(line.substr(13)) * 1024;
    // A container's own limit, less what its processes hold already.
    for (const std::string& folder : CgroupFolders("/sys/fs/cgroup", CgroupPath(""))) {
        std::istringstream max(FileText(folder + "/memory.max")), current(FileText(folder + "/memory.current"));
        std::uint64_t limit = 0, used = 0;
        if (!(max >> limit) || !(current >> used)) continue;
        const std::uint64_t left = limit > used ? limit - used : 0;
        if (!available || left < *available) available = left;
    }
    return available;
}

#endif

}  // namespace zipsetup::pack
