// What the steps share when they report a failure.
#pragma once

#include "platform/platform.h"

namespace zipsetup {

// The last failed creation or write found the disk full.
inline bool DiskWasFull() {
    const std::uint32_t error = platform::LastFileError();
    return error == platform::kErrorDiskFull || error == platform::kErrorHandleDiskFull;
}

}  // namespace zipsetup
