# Sourced by the build scripts: `launcher` holds cmake's compiler-launcher options for ccache
# when it is installed, which keeps a second build of unchanged sources short.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
