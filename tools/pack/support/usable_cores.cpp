/*
 * Turns readings of the process's CPU limits into one core count, and checks the numbers that
 * threads and encoders are planned from. CoresAllowed starts with the CPUs of the mask and lowers
 * the count by each quota that can be parsed. UsableCores prefers the count stored by SetCoreCount
 * and otherwise measures once and keeps the result. A stored count of 0 means none was given,
 * which is also what ParseThreads returns for empty text.
 */
#include "tools/pack/support/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>

#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {

namespace {

unsigned CountBits(const std::vector<std::uint64_t>& mask) {
    unsigned count = 0;
    // Each round clears the lowest set bit, so a word of binary 1011 takes three rounds and adds
    // 3.
    for (std::uint64_t word : mask)
        for (; word; word &= word - 1) ++count;
    return count;
}

// Whole CPUs a quota of `quota` in every `period` allows, rounded up.
std::optional<unsigned> QuotaCores(long long quota, long long period) {
    // A quota of -1 stands for no limit and ends here, as does a period of 0, which would
    // otherwise divide by zero.
    if (quota <= 0 || period <= 0) return std::nullopt;
    // 150000 in every 100000 gives 249999 / 100000 = 2.
    return static_cast<unsigned>((quota + period - 1) / period);
}

// "max 100000" (no limit) or "150000 100000".
std::optional<unsigned> CpuMaxCores(const std::string& text) {
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max") return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(quota.c_str(), &end, 10);
    // The whole token has to be a number; "150k" counts as no quota.
    if (end == quota.c_str() || *end != '\0') return std::nullopt;
    return QuotaCores(value, period);
}

std::optional<unsigned> CfsCores(const std::string& quota, const std::string& period) {
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so a line break after the number does
    // no harm. Empty text leaves `end` at the start and means no quota.
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    if (end == quota.c_str()) return std::nullopt;
    const long long p = std::strtoll(period.c_str(), &end, 10);
    if (end == period.c_str()) return std::nullopt;
    return QuotaCores(q, p);
}

// Atomic, so that SetCoreCount may run while other threads ask for UsableCores.
std::atomic<unsigned> givenCores{0};

}  // namespace

unsigned CoresAllowed(const CpuLimitReadings& readings) {
    unsigned cores = CountBits(readings.affinityMask);
    // An empty mask counts as 0, so the machine's count stands in, and 1 when that is unknown too.
    if (cores == 0) cores = readings.onlineCpus;
    if (cores == 0) cores = 1;
    std::vector<std::optional<unsigned>> quotas;
    for (const std::string& text : readings.cpuMax) quotas.push_back(CpuMaxCores(text));
    quotas.push_back(CfsCores(readings.cfsQuota, readings.cfsPeriod));
    if (readings.jobCpuRate) {
        // The rate is a share of every CPU of the machine, not of the mask.
        const unsigned all = std::max(readings.onlineCpus, cores);
        // A rate of 2600 on 8 CPUs gives (20800 + 9999) / 10000 = 3. The product is formed in 64
        // bits so that it cannot wrap.
        quotas.push_back(static_cast<unsigned>((std::uint64_t{*readings.jobCpuRate} * all + 9999) / 10000));
    }
    for (const std::optional<unsigned>& quota : quotas)
        if (quota) cores = std::min(cores, *quota);
    // A job rate of 0 yields a quota of 0, which is lifted to 1 here.
    return std::max(cores, 1u);
}

unsigned UsableCores() {
    if (const unsigned given = givenCores.load()) return given;
    // Initialised on the first call that finds no given count; later changes of the system's
    // limits are not seen.
    static const unsigned measured = CoresAllowed(ReadCpuLimits());
    return measured;
}

void SetCoreCount(unsigned cores) { givenCores.store(cores); }

unsigned ParseThreads(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A number too large for long comes back as the largest long, so the upper bound refuses it as
    // well.
    if (end == text.c_str() || *end != '\0' || value < 1 || value > 1024)
        throw InputError("--threads takes a whole number from 1 to 1024, not \"" + text + "\"");
    return static_cast<unsigned>(value);
}

unsigned EncodersThatFit(unsigned wanted, std::uint64_t bytesEach, std::optional<std::uint64_t> available) {
    if (wanted <= 1 || !available || bytesEach == 0) return std::max(wanted, 1u);
    // Dividing before multiplying keeps the product from overflowing. With 8 GiB available and 1
    // GiB each, 6 encoders fit.
    const std::uint64_t fit = *available / 4 * 3 / bytesEach;
    // The early return leaves `wanted` at 2 or more, so the clamp's bounds are in order; a fit of
    // 0 becomes 1.
    return static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, wanted));
}

}  // namespace zipsetup::pack
