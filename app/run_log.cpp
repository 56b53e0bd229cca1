/*
 * Owns the one open log handle and writes each entry straight to it; while the handle is null,
 * writing and closing do nothing, so callers need not ask first.
 */
#include "app/run_log.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

platform::WriteFileHandle* logFile = nullptr;

std::string TimeStamp() {
    const platform::LocalTime t = platform::LocalTimeNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return stamp;
}

}  // namespace

bool OpenRunLog(const Text& path) {
    // A log still open is closed first, otherwise its handle would be lost.
    CloseRunLog();
    logFile = platform::CreateLogFile(path);
    if (!logFile) return false;
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    // Three bytes: the array's terminating zero stays out of the file.
    platform::WriteToFile(logFile, kByteOrderMark, 3);
    return true;
}

bool RunLogOpen() { return logFile != nullptr; }

void WriteRunLogLine(const Text& line) {
    if (!logFile) return;
    Text oneLine;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Drops the CR of a CR LF pair, so "a\r\nb" becomes "a b" with one blank; a lone CR or LF
        // becomes a blank too.
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
        oneLine += line[i] == '\r' || line[i] == '\n' ? ' ' : line[i];
    }
    const std::string entry = TimeStamp() + GbkToUtf8(oneLine) + "\r\n";
    platform::WriteToFile(logFile, entry.data(), entry.size());
}

void CloseRunLog() {
    if (!logFile) return;
    platform::CloseFile(logFile);
    logFile = nullptr;
}

}  // namespace zipsetup
