// Handles that close themselves when their scope is left, however it is
// left: an ending process unwinds through the engine as an exception.
#pragma once

#include <lzma.h>

#include <memory>

#include "platform/platform.h"

namespace zipsetup {

struct WriteFileCloser {
    void operator()(platform::WriteFileHandle* file) const { platform::CloseFile(file); }
};
using OwnedWriteFile = std::unique_ptr<platform::WriteFileHandle, WriteFileCloser>;

// Frees the decoder's memory at the end of the scope.
struct LzmaStreamEnd {
    lzma_stream* stream;
    ~LzmaStreamEnd() { lzma_end(stream); }
};

}  // namespace zipsetup
