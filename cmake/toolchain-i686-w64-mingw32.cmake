# The product build (win32): 32-bit Windows GUI exe with MinGW-w64.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#         [-DZIPSETUP_DEPS_PREFIX=<cache>/i686-w64-mingw32]
set(ZIPSETUP_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include("${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake")
