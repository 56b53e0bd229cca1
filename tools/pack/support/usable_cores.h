// How many cores and how much memory the packer may use: not the machine's
// count but what this process is allowed (its CPU set or affinity mask, a
// container's or job's CPU quota), so a build runner limited on a large host
// neither oversubscribes nor plans an encoder per core it may not use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zipsetup::pack {

// What the system says about the process's limits, as read (Linux: the
// sched_getaffinity mask and the text of the cgroup files; Windows: the
// process affinity mask and the job's CPU rate).
struct CpuLimitReadings {
    std::vector<std::uint64_t> affinityMask;  // 64 CPUs a word; empty: unknown
    unsigned onlineCpus = 0;                  // the machine's count; 0: unknown
    // cgroup v2 "cpu.max" of the process's cgroup and each one above it
    // ("max 100000" or "150000 100000").
    std::vector<std::string> cpuMax;
    // cgroup v1 "cpu.cfs_quota_us" (-1: none) and "cpu.cfs_period_us".
    std::string cfsQuota, cfsPeriod;
    // A Windows job's hard CPU cap in 1/100 of a percent of all CPUs
    // (JOBOBJECT_CPU_RATE_CONTROL_INFORMATION); nullopt: none.
    std::optional<std::uint32_t> jobCpuRate;
};

// The readings of this process (system_limits.cpp).
CpuLimitReadings ReadCpuLimits();

// The cores those limits allow: the CPUs of the mask, fewer when a quota
// allows less (a quota of 1.5 CPUs gives 2); never less than 1.
unsigned CoresAllowed(const CpuLimitReadings& readings);

// The cores this process may use: --threads when it was given (SetCoreCount),
// else CoresAllowed of the system's readings, read once.
unsigned UsableCores();
// --threads N: 0 puts back the measured count.
void SetCoreCount(unsigned cores);

// Parses --threads: a whole number 1 to 1024, empty for none (0).
unsigned ParseThreads(const std::string& text);

// Physical memory this process may still take (Linux: MemAvailable, less
// when a cgroup's memory.max allows less; Windows: available physical
// memory, less when a job limits it); nullopt when it cannot be told.
std::optional<std::uint64_t> AvailableMemory();

// How many encoders of `bytesEach` may run at once within `available`
// (three quarters of it, the rest left to the archive held in memory and
// the system): at least 1, at most `wanted`.
unsigned EncodersThatFit(unsigned wanted, std::uint64_t bytesEach, std::optional<std::uint64_t> available);

}  // namespace zipsetup::pack
