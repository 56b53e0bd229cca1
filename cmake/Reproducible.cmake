# Flags that keep the Windows executables free of what differs between two
# checkouts of one commit: the folders they were built in and the moment of
# linking. Two builds of the same sources in any folders then give the same
# bytes (checked by platform/win32/tests/check_stub_reproducible.py).
if(ZIPSETUP_PLATFORM STREQUAL "native")
  return()
endif()
# Source and build paths (__FILE__ in assertions and headers, debug
# information) are written relative to the tree.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
# The linker writes 0 instead of the time of linking into the PE header;
# the packaging tool gives each installer its own time stamp.
add_link_options(-Wl,--no-insert-timestamp)
