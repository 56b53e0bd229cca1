// Checks of build inputs that catch a publisher's mistakes before the
// installer meets them: pictures it cannot show, a software name Windows
// cannot use as a folder name, process names that never match (the
// program to start and the shortcut target are checked against the archive
// in tools/pack/zip/member_checks.h).
#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

// The picture kinds named in messages and help texts.
extern const char kAcceptedIconFormats[];
extern const char kAcceptedCoverFormats[];

// InputError naming `source` ("--icon app.png") unless `icon` is empty or an
// icon or cursor file whose large and small images the installer decodes.
void CheckIcon(const Bytes& icon, const std::string& source);

// The cover canvas of the installer's window (platform/window_layout.cpp):
// the picture is drawn from its top-left corner at its own size, repeated
// when smaller.
constexpr int kCoverAreaWidth = 94;
constexpr int kCoverAreaHeight = 300;

// InputError naming `source` unless `cover` is empty or a picture the
// installer's decoders read; a warning when it is wider than the area.
void CheckCover(const Bytes& cover, const std::string& source);

// Why `name` (UTF-8) cannot be the name of a folder on Windows; empty when
// it can. Not empty; none of \ / : * ? " < > | or control characters; no
// trailing dot or blank; not a reserved device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, also with an extension).
std::string FolderNameProblem(const std::string& name);
// InputError naming --name when FolderNameProblem finds one.
void CheckSoftwareName(const std::string& name);

// --end-processes (UTF-8) with the blanks around each name and empty names
// dropped, joined by ","; a name with a folder or without ".exe", which
// never equals a running program's file name, is warned about.
std::string NormaliseProcessList(const std::string& list, std::vector<std::string>* warnings);

}  // namespace zipsetup::pack
