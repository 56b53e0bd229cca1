// What the simulated platform lets a user or the system see: one event per
// message box, window change, log entry, ended process, shortcut, started
// program, opened page and exit. The simulator prints them as JSON lines;
// tests read them back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zipsetup::host {

struct HostEvent {
    std::string event;  // "messagebox", "shown", "title", "caption", "log", ...
    // Texts in UTF-8 (converted from GBK), paths as Windows paths.
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, std::int64_t>> numbers;

    const std::string* Text(const std::string& key) const;
    const std::int64_t* Number(const std::string& key) const;
};

using EventSink = std::function<void(const HostEvent&)>;
// Where events go (none: dropped).
void SetEventSink(EventSink sink);
void EmitEvent(HostEvent event);

// Thrown by the simulated ExitProcess and FatalError so that a test or the
// simulator regains control where a real process would end.
struct ProcessExit {
    int exitCode;
};

}  // namespace zipsetup::host
