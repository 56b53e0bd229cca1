// Making sure a package reads back, through the installer's own package
// code, exactly as it was given: the container has no escaping, so a
// marker's bytes inside a field would change what the installer reads.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "package/setup_package.h"

namespace zipsetup::pack {

// Every marker of the container: the four outer ones and every field's
// start and end markers, the optional uninstall field's too (data holding
// one would turn it on).
const std::vector<ByteSpan>& AllPackageMarkers();
bool ContainsPackageMarker(ByteSpan data);

// Where each field came from, for messages ("--license licence.txt").
using FieldSources = std::array<std::string, kPackageFieldCount>;

// Assembles the package and reads it back with the installer's code;
// InputError telling which input and which marker are the cause when any
// field, the install data or the digest would read differently, or when a
// text field holds a zero byte (the installer's texts end there).
Bytes AssembleCheckedPackage(const PackageContents& contents, const FieldSources& sources, ByteSpan salt);

// The same check for a package already assembled.
void CheckPackageReadsBack(ByteSpan package, const PackageContents& contents, const FieldSources& sources,
                           ByteSpan salt);

}  // namespace zipsetup::pack
