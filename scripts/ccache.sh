# Sourced by the build scripts from the checkout's top folder: compile through ccache when it is
# installed, with paths taken relative to the checkout, so a fresh clone reuses what an earlier
# build on this machine compiled. Without ccache nothing changes.
cmake_launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  # Precompiled headers (the test programs' ones) are cached only with these relaxations.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
