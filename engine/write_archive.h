// Writing the archive field to the temporary archive file: a ZIP archive as
// it is, the solid form decompressed on the way to the file.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// What became of the write. A file that was created and could not be
// written whole is deleted again: a partial archive is never left behind
// (in the solid form it would be the whole unpacked software).
enum class ArchiveWrite {
    Written,
    NotWritten,     // the file could not be created or written (rights, disk)
    StreamDamaged,  // the solid stream does not decode: the package is damaged
    Cancelled,      // `cancelled` said so between two pieces
};

// Asked between pieces whether to stop; null: never.
struct WriteCancelCheck {
    bool (*cancelled)(const void* context) = nullptr;
    const void* context = nullptr;
    bool operator()() const { return cancelled && cancelled(context); }
};

// The solid form is decoded in pieces straight into the file, so the
// decoder's dictionary is the only large buffer; either form is written a
// piece at a time, `cancelled` asked before each. `partialDeleted` (may be
// null) says whether a partly written file was deleted.
ArchiveWrite WriteArchiveFile(const Text& path, ByteSpan archive, bool* partialDeleted = nullptr,
                              WriteCancelCheck cancelled = {});

}  // namespace zipsetup
