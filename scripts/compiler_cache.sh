# Sourced by the build scripts: a compiler cache, where one is installed, makes rebuilds and other
# checkouts of the tree quick; paths below the tree's root are hashed relative to it, so two
# checkouts share their entries. Sets `compiler_launcher` to CMake's options for it.
compiler_launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
