// Texts given to the tool in UTF-8 (arguments and text files) turned into
// the GBK bytes the installer holds.
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// UTF-8 to GBK; InputError naming `what` and the first character GBK cannot
// hold (or telling that the text is not UTF-8).
Text Utf8TextToGbk(const std::string& utf8, const std::string& what);

// An option's text (UTF-8) in GBK, an InputError naming the option and the
// value ("--run \"...\"").
Text OptionTextToGbk(const std::string& value, const std::string& option);

// A text file's contents for a multi-line field: a leading UTF-8 byte order
// mark is dropped and every line feed not preceded by a carriage return
// becomes CR LF, the line break of the installer's text box.
std::string NormaliseTextFile(const Bytes& contents);

}  // namespace zipsetup::pack
