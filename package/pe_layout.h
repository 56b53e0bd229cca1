// The layout rules the Windows loader applies to an image before any of its
// code runs. Wine maps images that break some of them (a gap between two
// sections, say); Windows refuses them as "not a valid Win32 application".
// Every image the packaging tool writes is held to these rules.
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup {

// True when `peFile` keeps every rule:
// - FileAlignment a power of two from 512 to 64 KiB (or equal to a
//   SectionAlignment below a page), SectionAlignment a power of two at least
//   as large;
// - SizeOfHeaders a multiple of FileAlignment, holding the section table,
//   inside the file;
// - at least one section; sections ascending and adjacent in memory: the
//   first at SizeOfHeaders rounded up to SectionAlignment, each next one
//   where the one before ends (VirtualSize, or SizeOfRawData when that is
//   0) rounded up to SectionAlignment;
// - SizeOfImage equal to where the last section ends, rounded up;
// - each section's raw data aligned to FileAlignment, after the headers
//   and inside the file;
// - every data directory entry but the certificate table inside one
//   section's memory; the bound imports (entry 11) may instead lie in the
//   headers, where linkers put them;
// - the entry point inside a section that holds code or is executable;
// - the certificate table, when there is one, 8-byte aligned, after every
//   section's raw data and ending the file.
// Otherwise false, with the first broken rule in `violation`.
bool MeetsLoaderLayout(ByteSpan peFile, std::string* violation);

// The start of the message a writer gives when the image it made breaks a
// rule: its own fault, never the input's, and never written out.
inline constexpr char kLayoutFaultPrefix[] = "internal error: ";

// The post-condition of every edit (`what`) that made `after` of `before`:
// true when `after` keeps every rule. Otherwise false, and `error` says
// whose fault it is: the input's broken rule when `before` broke one too
// (an edit mends some, such as a wrong SizeOfImage), else the writer's,
// behind kLayoutFaultPrefix.
bool EditKeptLoaderLayout(ByteSpan before, ByteSpan after, const std::string& what, std::string* error);

}  // namespace zipsetup
