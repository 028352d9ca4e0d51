# Sourced by the build scripts: `launcher` holds cmake's compiler-launcher options when ccache is
# installed, which keeps a second build of unchanged sources short. The launcher is
# scripts/ccache-launch, which hashes paths relative to the checkout, so that a clone in another
# folder (as CI makes one) reuses what this one compiled.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$root/scripts/ccache-launch"
        -DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/ccache-launch")
    # The normal, sanitized and fuzz builds together take about 6 GB of cache; a smaller
    # limit would evict one build while the next fills it. A larger limit of the user's stays.
    wanted=$((10 * 1000 * 1000 * 1000))
    configured=$(numfmt --from=si "$(ccache --get-config max_size 2>/dev/null | tr -d ' ')" 2>/dev/null || echo 0)
    if [ "$configured" != 0 ] && [ "$configured" -lt "$wanted" ]; then
        export CCACHE_MAXSIZE=10G
    fi
fi
