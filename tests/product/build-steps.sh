# The build steps that run.sh and bench.sh share. Sourced, after ROOT and
# BUILD are set and die is defined.

# Configures a build folder once; later runs only build in it.
configure() {
  local dir=$1
  shift
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    mkdir -p "$dir"
    cmake -S "$ROOT" -B "$dir" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  fi
}

# The i686 build (MinSizeRel, as shipped) of the targets, its output
# appended to LOG.
build_i686() {  # LOG TARGET...
  local log=$1
  shift
  configure "$BUILD/win32" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake || die "i686 configure failed"
  cmake --build "$BUILD/win32" -j2 --target "$@" >> "$log" 2>&1 ||
    { tail -30 "$log"; die "building the i686 programs failed"; }
}

# Where the i686 build puts a program (else wherever the build tree has it).
built() {
  [[ -f $BUILD/win32/$1 ]] && echo "$BUILD/win32/$1" ||
    find "$BUILD/win32" -name "${1##*/}" -not -path '*/CMakeFiles/*' | head -1
}
