# Flags that keep the shipped executables free of what differs between two
# checkouts of one commit: the folders they were built in and the moment of
# linking. Two builds of the same sources in any folders then give the same
# bytes (checked for the stub by platform/win32/tests/check_stub_reproducible.py;
# the release bundles hold these programs, see scripts/make-dist.py).
# The native Debug build (tests, sanitizers) keeps its absolute paths for
# the debugger and the sanitizers' reports.
if(ZIPSETUP_PLATFORM STREQUAL "native" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()
# Source and build paths (__FILE__ in assertions and headers, debug
# information) are written relative to the tree.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
if(ZIPSETUP_PLATFORM STREQUAL "native")
  return()
endif()
# The linker writes 0 instead of the time of linking into the PE header;
# the packaging tool gives each installer its own time stamp.
add_link_options(-Wl,--no-insert-timestamp)
