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

}  // namespace zipsetup::pack
