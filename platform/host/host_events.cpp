/*
 * Hands simulated platform events to one process-wide sink and looks up values in an event by key.
 */
#include "platform/host/host_events.h"

namespace zipsetup::host {
namespace {
EventSink& Sink() {
    static EventSink sink;
    return sink;
}
}  // namespace

// The first match wins. The pointer leads into the event and is good only while that lives
// unchanged.
const std::string* HostEvent::Text(const std::string& key) const {
    for (const auto& [k, v] : texts)
        if (k == key) return &v;
    return nullptr;
}

const std::int64_t* HostEvent::Number(const std::string& key) const {
    for (const auto& [k, v] : numbers)
        if (k == key) return &v;
    return nullptr;
}

void SetEventSink(EventSink sink) { Sink() = std::move(sink); }

void EmitEvent(HostEvent event) {
    if (Sink()) Sink()(event);
}

}  // namespace zipsetup::host
