// The log file of /LOG=: every line the install log shows, each with its
// local time, in UTF-8 with a byte-order mark. Each line is written as it
// comes, so a run that is killed keeps what it logged.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// Creates (or replaces) the file. False when it cannot be created.
bool OpenRunLog(const Text& path);
bool RunLogOpen();
// One line (GBK); line breaks inside it become blanks. Nothing without a
// log file.
void WriteRunLogLine(const Text& line);
void CloseRunLog();

}  // namespace zipsetup
