# Imported targets for the libraries the system uses:
#   zipsetup::zlib, zipsetup::minizip, zipsetup::png, zipsetup::jpeg, zipsetup::gif,
#   zipsetup::deflate (libdeflate: the packaging tool's compressor only),
#   zipsetup::lzma (liblzma, the packaging tool's) and zipsetup::lzma_decoder
#   (the installer's: decoder only, built for size; see build-deps.sh), zipsetup::xzenc_sdk (the
#   LZMA SDK's C LZMA2 encoder, the packaging tool's solid-stream compressor,
#   headers as <lzma-sdk/...>)
# Native builds take Debian's packages (minizip and the LZMA SDK encoder from
# the same sources as the Windows builds); the MinGW builds take the static libraries that
# scripts/build-deps.sh made in its cache (ZIPSETUP_DEPS_PREFIX).
#
# ZIPSETUP_DEPS_PREFIX is the folder for this build's target:
#   win32:  <cache>/i686-w64-mingw32     win64:  <cache>/x86_64-w64-mingw32
#   native: <cache>/native (holds only minizip)
# where <cache> is the last line that scripts/build-deps.sh prints.  Left
# empty, it is found from build-deps.sh --print-root (or ZIPSETUP_DEPS_ROOT).
# minizip headers are reachable both as <unzip.h> and as <minizip/unzip.h>.

set(ZIPSETUP_DEPS_PREFIX "" CACHE PATH
    "Prefix of the dependency build for this target (<cache>/<triple> or <cache>/native)")

include("${CMAKE_CURRENT_LIST_DIR}/ZipsetupDepsPrefix.cmake")
# A new recipe of the libraries lives in another folder of the cache: a
# change to the script (or its patches) configures the build again, so it
# links the libraries that recipe made.
file(GLOB_RECURSE _zipsetup_recipe_files "${CMAKE_CURRENT_LIST_DIR}/../scripts/deps/*")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-deps.sh" ${_zipsetup_recipe_files})

if(NOT ZIPSETUP_DEPS_PREFIX)
  if(ZIPSETUP_PLATFORM STREQUAL "native")
    set(_zipsetup_what native)
  elseif(ZIPSETUP_PLATFORM STREQUAL "win32")
    set(_zipsetup_what i686-w64-mingw32)
  else()
    set(_zipsetup_what x86_64-w64-mingw32)
  endif()
  # A normal variable, not the cache: a changed recipe is found on the next configure.
  zipsetup_default_deps_prefix(ZIPSETUP_DEPS_PREFIX ${_zipsetup_what})
endif()

# zipsetup_import_static(<name> <library file> INCLUDE <dirs...> [LINK <targets...>])
function(zipsetup_import_static name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDE;LINK")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR
      "zipsetup::${name}: ${file} does not exist.\n"
      "Build the dependencies first (bash scripts/build-deps.sh, or sudo bash scripts/bootstrap.sh "
      "on a new machine) and pass -DZIPSETUP_DEPS_PREFIX=<the folder it prints>/<triple or native>.")
  endif()
  add_library(zipsetup::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(zipsetup::${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}")
  if(arg_LINK)
    set_target_properties(zipsetup::${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LINK}")
  endif()
endfunction()

set(_zp "${ZIPSETUP_DEPS_PREFIX}")

if(ZIPSETUP_PLATFORM STREQUAL "native")
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  add_library(zipsetup::zlib ALIAS ZLIB::ZLIB)
  add_library(zipsetup::png ALIAS PNG::PNG)
  add_library(zipsetup::jpeg ALIAS JPEG::JPEG)
  add_library(zipsetup::gif ALIAS GIF::GIF)
  find_path(ZIPSETUP_LIBDEFLATE_INCLUDE libdeflate.h)
  find_library(ZIPSETUP_LIBDEFLATE_LIBRARY NAMES libdeflate.a deflate)
  if(NOT ZIPSETUP_LIBDEFLATE_INCLUDE OR NOT ZIPSETUP_LIBDEFLATE_LIBRARY)
    message(FATAL_ERROR "libdeflate not found (apt-get install libdeflate-dev)")
  endif()
  add_library(zipsetup::deflate UNKNOWN IMPORTED GLOBAL)
  set_target_properties(zipsetup::deflate PROPERTIES
    IMPORTED_LOCATION "${ZIPSETUP_LIBDEFLATE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZIPSETUP_LIBDEFLATE_INCLUDE}")
  find_package(LibLZMA REQUIRED)
  add_library(zipsetup::lzma ALIAS LibLZMA::LibLZMA)
  add_library(zipsetup::lzma_decoder ALIAS LibLZMA::LibLZMA)
  # minizip: built by build-deps.sh from Debian's zlib source package, so the
  # native tests run the same minizip code as the Windows builds.
  zipsetup_import_static(minizip "${_zp}/lib/libminizip.a"
    INCLUDE "${_zp}/include" "${_zp}/include/minizip"
    LINK ZLIB::ZLIB)
  find_package(Threads REQUIRED)
  zipsetup_import_static(xzenc_sdk "${_zp}/lib/libxzenc-sdk.a"
    INCLUDE "${_zp}/include"
    LINK Threads::Threads)
else()
  # Static libraries named explicitly: never an import library (.dll.a) that
  # a find_package() might prefer.
  zipsetup_import_static(zlib "${_zp}/lib/libz.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(minizip "${_zp}/lib/libminizip.a"
    INCLUDE "${_zp}/include" "${_zp}/include/minizip"
    LINK zipsetup::zlib)
  zipsetup_import_static(png "${_zp}/lib/libpng16.a"
    INCLUDE "${_zp}/include"
    LINK zipsetup::zlib)
  zipsetup_import_static(jpeg "${_zp}/lib/libjpeg.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(gif "${_zp}/lib/libgif.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(deflate "${_zp}/lib/libdeflate.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(lzma "${_zp}/lib/liblzma.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(lzma_decoder "${_zp}/lib/liblzma-dec.a"
    INCLUDE "${_zp}/include")
  zipsetup_import_static(xzenc_sdk "${_zp}/lib/libxzenc-sdk.a"
    INCLUDE "${_zp}/include")
  # Static: lzma.h would otherwise declare its functions as DLL imports.
  set_target_properties(zipsetup::lzma zipsetup::lzma_decoder PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
endif()
message(STATUS "zipsetup dependencies: ${_zp}")
unset(_zp)
