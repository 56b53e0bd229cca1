// Running independent jobs on every core: each worker takes the next job
// index until none is left; the first failure in job order is rethrown
// once all workers have stopped.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "tools/pack/support/usable_cores.h"

namespace zipsetup::pack {

// Runs job(0) .. job(count - 1) on up to `cores` threads (this one
// included; 0: every core the process may use).
template <typename Job>
void RunOnEveryCore(std::size_t count, unsigned cores, const Job& job) {
    if (cores == 0) cores = UsableCores();
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                job(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(cores, count) - (count ? 1 : 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace zipsetup::pack
