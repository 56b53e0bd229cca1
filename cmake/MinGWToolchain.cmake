# Shared part of toolchain-i686-w64-mingw32.cmake and
# toolchain-x86_64-w64-mingw32.cmake (they set ZIPSETUP_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR, then include this file).
#
# Compilers: Debian's MinGW-w64 "-posix" gcc/g++ (std::thread and friends),
# windres for resources.  Libraries and headers are searched in the
# dependency prefix made by scripts/build-deps.sh FIRST, then in the MinGW
# sysroot; programs only on the build host.
#
# ZIPSETUP_DEPS_PREFIX (the <cache>/<triple> folder) may be given with -D;
# without it the folder for the current recipe of build-deps.sh is taken.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${ZIPSETUP_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIPSETUP_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZIPSETUP_TRIPLE}-windres)

# Not stored in the cache when derived: a changed recipe (new cache folder)
# is then picked up by the next configure.
if(ZIPSETUP_DEPS_PREFIX)
  set(_zipsetup_prefix "${ZIPSETUP_DEPS_PREFIX}")
else()
  include("${CMAKE_CURRENT_LIST_DIR}/ZipsetupDepsPrefix.cmake")
  zipsetup_default_deps_prefix(_zipsetup_prefix ${ZIPSETUP_TRIPLE})
endif()

set(CMAKE_FIND_ROOT_PATH "${_zipsetup_prefix}" "/usr/${ZIPSETUP_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_compile() projects read this file again: hand them the prefix.
set(ZIPSETUP_DEPS_PREFIX "${_zipsetup_prefix}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIPSETUP_TRIPLE ZIPSETUP_DEPS_PREFIX)
