// The two ways the packaging tool fails, told apart by the exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace zipsetup::pack {

// An input the tool cannot use or would not read back as given: exit 2.
struct InputError : std::runtime_error {
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// The output could not be written: exit 1.
struct OutputError : std::runtime_error {
    explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

// The tool's own fault, such as an image it made that Windows would not
// load: nothing is written, exit 1.
struct InternalError : std::runtime_error {
    explicit InternalError(const std::string& message)
        : std::runtime_error(message + " (nothing was written; please report this)") {}
};

// InternalError when `error` says a PE writer made an image it should not
// have (pe_layout.h), else InputError with `context` before it.
[[noreturn]] void ThrowPeEditError(const std::string& context, const std::string& error);

}  // namespace zipsetup::pack
