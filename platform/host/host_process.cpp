// The simulated process: its file name, its package, message boxes, the end
// of the process, COM, and the tick count; and the reset of the whole
// simulated platform.
#include "platform/host/host_events.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"

namespace zipsetup::host {

namespace {

// Keeps what the simulated installer can learn about its own process in one static state.
// Functions in the host namespace set it up, and the platform functions that the installer calls
// read it or use it up: message box answers are consumed and TickCount moves the clock, so results
// depend on earlier calls. Package and executable bytes are handed out as spans, with their owners
// held in the same state. The process ends by an exception, not by a real exit.
struct ProcessState {
    Text moduleFileName = Text(kDownloadsFolder) + "\\setup.exe";
    Bytes ownedPackage;
    std::shared_ptr<const void> image;  // holds the package when not owned
    ByteSpan package;
    std::uint32_t tick = 1000;
    Text arguments;
    std::vector<int> boxAnswers;
    std::shared_ptr<const void> ownImage;
    ByteSpan ownFile;
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

}  // namespace

void ResetProcessState() {
    // Also releases the package and executable images, so spans handed out earlier must not be
    // used after a reset.
    State() = ProcessState();
}

void SetModuleFileName(const Text& windowsPath) { State().moduleFileName = windowsPath; }
void SetCommandLineArguments(const Text& arguments) { State().arguments = arguments; }
void SetEmbeddedPackage(Bytes package) {
    ProcessState& state = State();
    state.image.reset();
    state.ownedPackage = std::move(package);
    // The span must be taken from the stored member, after the move; one over the parameter would
    // dangle on return.
    state.package = ByteSpan(state.ownedPackage);
}

void SetEmbeddedPackage(std::shared_ptr<const void> image, ByteSpan package) {
    ProcessState& state = State();
    state.ownedPackage.clear();
    // The span points into memory this pointer keeps alive, so the two are replaced together.
    state.image = std::move(image);
    state.package = package;
}

void SetMessageBoxAnswers(std::vector<int> answers) { State().boxAnswers = std::move(answers); }

void SetOwnExecutable(std::shared_ptr<const void> image, ByteSpan file) {
    State().ownImage = std::move(image);
    State().ownFile = file;
}

Text ModuleBaseName() {
    const Text& path = State().moduleFileName;
    const std::size_t slash = path.rfind('\\');
    return slash == Text::npos ? path : path.substr(slash + 1);
}

std::uint32_t CurrentTick() { return State().tick; }
void SetTickCount(std::uint32_t tick) { State().tick = tick; }

void ResetHostPlatform() {
    ResetPaths();
    ResetRegistry();
    ResetFiles();
    ResetProcesses();
    ResetShell();
    ResetProcessState();
}

}  // namespace zipsetup::host

namespace zipsetup::platform {

void HardenProcess() { host::RecordCall("HardenProcess"); }
void InitializeCom() { host::RecordCall("InitializeCom"); }
void UninitializeCom() { host::RecordCall("UninitializeCom"); }

Text ModuleFileName() { return host::State().moduleFileName; }

Text CommandLine() {
    // The quotes keep a path with blanks together as one argument.
    const Text quoted = "\"" + host::State().moduleFileName + "\"";
    return host::State().arguments.empty() ? quoted : quoted + " " + host::State().arguments;
}

std::uint32_t CurrentProcessId() { return host::OwnProcessId(); }

LocalTime LocalTimeNow() {
    // 2026-01-02 03:04:05 at tick 1000; a day at most passes in a test.
    const std::uint32_t seconds = 3 * 3600 + 4 * 60 + 5 + (host::State().tick - 1000) / 1000;
    LocalTime time;
    time.year = 2026;
    time.month = 1;
    // At tick 61000, seconds is 11045 + 60 = 11105, which gives 03:05:05 on day 2. Passing 86400
    // carries into the day.
    time.day = 2 + static_cast<int>(seconds / 86400);
    time.hour = static_cast<int>(seconds / 3600 % 24);
    time.minute = static_cast<int>(seconds / 60 % 60);
    time.second = static_cast<int>(seconds % 60);
    return time;
}

ByteSpan EmbeddedPackage() { return host::State().package; }

int ShowMessageBox(const Text& text, const Text& title, std::uint32_t style) {
    constexpr int kIdOk = 1;
    constexpr int kIdRetry = 4;
    std::vector<int>& answers = host::State().boxAnswers;
    const std::uint32_t buttons = style & 0xF;
    // Unanswered, a yes/no box is answered yes and a cancel/try/continue box
    // continue: the run goes on as it would without the box.
    int answer = buttons == kMbYesNo ? kIdYes : buttons == kMbCancelTryContinue ? kIdContinue : kIdOk;
    if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
        // The retry button of a cancel/try/continue box is its "try again".
        if (buttons == kMbCancelTryContinue && answer == kIdRetry) answer = kIdTryAgain;
    }
    host::Emit("messagebox", {{"title", host::Utf8(title)}, {"text", host::Utf8(text)}},
               {{"style", style}, {"answer", answer}});
    return answer;
}

bool ReadOwnExecutable(std::uint64_t offset, std::size_t count, Bytes* bytes) {
    // Cleared first, so a failed read leaves no old bytes behind.
    bytes->clear();
    const ByteSpan file = host::State().ownFile;
    if (file.data == nullptr) return false;
    // Reading at or past the end succeeds with no bytes, unlike a missing file. The test must also
    // come before the subtraction below, which would wrap.
    if (offset >= file.size) return true;
    const std::size_t available = static_cast<std::size_t>(file.size - offset);
    // A short read near the end is normal: size 100, offset 90 and count 20 give 10 bytes.
    bytes->assign(reinterpret_cast<const char*>(file.data) + offset, count < available ? count : available);
    return true;
}

void ExitProcess(int exitCode) {
    host::Emit("exit", {}, {{"code", exitCode}});
    // Never returns to the caller; the event goes out first because nothing after the throw runs.
    throw host::ProcessExit{exitCode};
}

void FatalError(const Text& message) {
    host::Emit("fatal", {{"text", host::Utf8(message)}});
    // A fatal error reports an ordinary exit as well, with code -1, matching the exception.
    host::Emit("exit", {}, {{"code", -1}});
    throw host::ProcessExit{-1};
}

// Returns the tick before the step: after a reset the first call gives 1000, the next 1001.
// CurrentTick and LocalTimeNow read the clock without moving it.
std::uint32_t TickCount() {
    // Waits cost no real time: every look at the clock moves it on 1 ms.
    return host::State().tick++;
}

}  // namespace zipsetup::platform
