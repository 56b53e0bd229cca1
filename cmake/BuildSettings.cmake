# Generates build_settings.h: the integrity salt (79 bytes, from
# ZIPSETUP_SALT_FILE) and the publisher page URL, shared by the installer and
# the packaging tool.
file(READ "${ZIPSETUP_SALT_FILE}" _salt_hex HEX)
string(LENGTH "${_salt_hex}" _salt_hex_length)
math(EXPR _salt_length "${_salt_hex_length} / 2")
if(NOT _salt_length EQUAL 79)
  message(FATAL_ERROR "${ZIPSETUP_SALT_FILE} holds ${_salt_length} bytes; the integrity salt is exactly 79")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ZIPSETUP_SALT_BYTES "${_salt_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZIPSETUP_SALT_FILE}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
               "${CMAKE_BINARY_DIR}/generated/build_settings.h" @ONLY)
include_directories("${CMAKE_BINARY_DIR}/generated")
