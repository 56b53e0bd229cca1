# The same sources for x86_64 (win64), run under Wine by the end-to-end tests.
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
#         [-DZIPSETUP_DEPS_PREFIX=<cache>/x86_64-w64-mingw32]
set(ZIPSETUP_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake")
