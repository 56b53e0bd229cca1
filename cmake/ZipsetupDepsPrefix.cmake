# Where scripts/build-deps.sh keeps the libraries for one target.
#
#   zipsetup_default_deps_prefix(<out-var> <triple-or-native>)
#
# Gives <root>/<triple-or-native>, where <root> is ZIPSETUP_DEPS_ROOT (a cache
# variable or environment variable) if set, else the folder that
# `scripts/build-deps.sh --print-root` names for the current recipe (the
# same ZIPSETUP_DEPS_CACHE / $HOME/.cache/zipsetup/deps rule the script
# uses).  Included by the toolchain files and by Dependencies.cmake.
include_guard(GLOBAL)

set(_ZIPSETUP_BUILD_DEPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-deps.sh")
get_filename_component(_ZIPSETUP_BUILD_DEPS_SCRIPT "${_ZIPSETUP_BUILD_DEPS_SCRIPT}" ABSOLUTE)

function(zipsetup_default_deps_prefix out_var what)
  if(ZIPSETUP_DEPS_ROOT)
    set(_root "${ZIPSETUP_DEPS_ROOT}")
  elseif(DEFINED ENV{ZIPSETUP_DEPS_ROOT} AND NOT "$ENV{ZIPSETUP_DEPS_ROOT}" STREQUAL "")
    set(_root "$ENV{ZIPSETUP_DEPS_ROOT}")
  else()
    execute_process(
      COMMAND bash "${_ZIPSETUP_BUILD_DEPS_SCRIPT}" --print-root
      OUTPUT_VARIABLE _root
      RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0 OR _root STREQUAL "")
      message(FATAL_ERROR "Could not ask ${_ZIPSETUP_BUILD_DEPS_SCRIPT} for the dependency cache; "
                          "pass -DZIPSETUP_DEPS_PREFIX=<cache>/${what}")
    endif()
  endif()
  set(${out_var} "${_root}/${what}" PARENT_SCOPE)
endfunction()
