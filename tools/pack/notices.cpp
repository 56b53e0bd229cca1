/*
 * Writes one-line messages to a replaceable stream, std::cerr while the pointer is null; the
 * stream is not owned and must outlive its use here.
 */
#include "tools/pack/notices.h"

#include <iostream>

namespace zipsetup::pack {
namespace {
std::ostream* noticeStream = nullptr;
}  // namespace

std::ostream& NoticeStream() { return noticeStream ? *noticeStream : std::cerr; }
void SetNoticeStream(std::ostream* stream) { noticeStream = stream; }

void Notice(const std::string& text) { NoticeStream() << "zipsetup-pack: " << text << "\n"; }
void Warning(const std::string& text) { NoticeStream() << "zipsetup-pack: warning: " << text << "\n"; }

}  // namespace zipsetup::pack
