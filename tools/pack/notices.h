// What the tool tells on stderr without failing: guesses it made and
// warnings about inputs that may be mistakes.
#pragma once

#include <ostream>
#include <string>

namespace zipsetup::pack {

// Where notices go: std::cerr unless a test says otherwise.
std::ostream& NoticeStream();
void SetNoticeStream(std::ostream* stream);

// "zipsetup-pack: <text>" and "zipsetup-pack: warning: <text>", one line each.
void Notice(const std::string& text);
void Warning(const std::string& text);

}  // namespace zipsetup::pack
