# Imported targets for the libraries the system uses:
#   zipsetup::zlib, zipsetup::minizip, zipsetup::png, zipsetup::jpeg, zipsetup::gif
# Native builds take Debian's packages (minizip from the same zlib sources as
# the Windows builds); the MinGW builds take the static libraries that
# scripts/build-deps.sh made in its cache (ZIPSETUP_DEPS_PREFIX).

set(ZIPSETUP_DEPS_PREFIX "" CACHE PATH "Prefix of the dependency build for this target")

if(ZIPSETUP_PLATFORM STREQUAL "native")
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  add_library(zipsetup::zlib ALIAS ZLIB::ZLIB)
  add_library(zipsetup::png ALIAS PNG::PNG)
  add_library(zipsetup::jpeg ALIAS JPEG::JPEG)
  add_library(zipsetup::gif ALIAS GIF::GIF)
endif()
