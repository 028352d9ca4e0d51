# Sourced by the build scripts: `launcher` holds cmake's compiler-launcher options when ccache is
# installed, which keeps a second build of unchanged sources short. The launcher is
# scripts/ccache-launch, which hashes paths relative to the checkout, so that a clone in another
# folder (as CI makes one) reuses what this one compiled.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$root/scripts/ccache-launch"
        -DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/ccache-launch")
fi
# rcc writes each file's modification time into the resources it makes, and every file of a fresh
# clone is new: date them all by the commit instead (the reproducible-build variable rcc reads),
# so that a clone's resources compile to what the compile cache holds.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$stamp
fi
