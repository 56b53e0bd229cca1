// --sign-command: the publisher's own signing tool, run on a file the packer
// made. The template names the file as {in} and {out} (a tool that writes
// a signed copy) or as {file} (one that signs in place).
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// InputError for a template that names neither {file} nor both {in} and
// {out}.
void CheckSignCommand(const std::string& commandTemplate);

// `bytes` signed by the command: written to a temporary file beside
// `near`, signed, read back; the temporary files are removed. InputError
// when the command fails (its own output went to the terminal), writes
// nothing, gives back anything but `bytes` with a certificate table
// appended (a file cut short, another image), or leaves it unsigned.
Bytes SignBytes(const std::string& commandTemplate, ByteSpan bytes, const std::filesystem::path& near,
                const std::string& what);

}  // namespace zipsetup::pack
