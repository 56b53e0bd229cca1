// Linked into the installer executable only, which is built without
// exception handling (see the top CMakeLists.txt). Each of these stands in
// for the C++ runtime's own, which would throw: with nothing in the
// installer to catch it, a throw there ends the process through
// std::terminate and abort(); these call abort() directly. The runtime's
// exception objects, its unwinder and the threading library the unwinder
// locks with then stay out of the executable.
#include <cstdlib>
#include <new>

// The runtime's operator new asks the new_handler until memory comes
// (the installer's handler ends the process); without a handler it throws
// bad_alloc.
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* memory = std::malloc(size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) std::abort();
        handler();
    }
}

// What the containers and strings call on a size past their maximum or an
// index out of range (the runtime's versions throw the named exceptions).
namespace std {
[[noreturn]] void __throw_bad_exception() { std::abort(); }
[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_bad_cast() { std::abort(); }
[[noreturn]] void __throw_bad_typeid() { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_domain_error(const char*) { std::abort(); }
[[noreturn]] void __throw_invalid_argument(const char*) { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
[[noreturn]] void __throw_runtime_error(const char*) { std::abort(); }
[[noreturn]] void __throw_range_error(const char*) { std::abort(); }
[[noreturn]] void __throw_overflow_error(const char*) { std::abort(); }
[[noreturn]] void __throw_underflow_error(const char*) { std::abort(); }
}  // namespace std

// The same for the form that returns null instead of throwing (the runtime's
// calls the throwing one and catches): with a handler, as above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == 0) size = 1;
    for (;;) {
        if (void* memory = std::malloc(size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        handler();
    }
}

// An exception nobody catches ends the program without the runtime's
// verbose handler, which would pull a name demangler into the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
