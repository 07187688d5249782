#!/usr/bin/env bash
# Builds the JSON engine's fuzz targets with clang, libFuzzer, ASan and UBSan into
# build-fuzz/, then optionally runs them.
#   fuzz/build.sh                  build only
#   fuzz/build.sh regress          replay fuzz/regressions/<target>/ through every target
#   fuzz/build.sh run TARGET SECS  fuzz one built target for SECS seconds (corpus in
#                                  fuzz/corpus-TARGET; crash inputs land in fuzz/regressions/TARGET)
# TVANE_SCAN_LEVEL=portable|sse2|avx2|avx512 makes the targets scan at that level (default: the
# widest the CPU offers); `regress` replays every input at each level the CPU offers.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-fuzz"
mkdir -p "$out"
targets=(fuzz_indent fuzz_get fuzz_set fuzz_reencode)
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$root/src")

# The engine and the base layer below it.
sources=("$root"/src/base/text.cpp)
for f in "$root"/src/json/*.cpp; do
  [[ $f == *_test.cpp ]] || sources+=("$f")
done

build() {
# The engine is compiled once into objects shared by every target.
objects=()
for f in "${sources[@]}"; do
  obj="$out/$(basename "${f%.cpp}").o"
  if [[ ! -f $obj || -n $(find "$root/src/json" "$root/src/base" -newer "$obj" -name '*.[ch]*' -print -quit) ]]; then
    clang++ "${flags[@]/-fsanitize=fuzzer,address,undefined/-fsanitize=fuzzer-no-link,address,undefined}" -c "$f" -o "$obj"
  fi
  objects+=("$obj")
done
for t in "${targets[@]}"; do
  clang++ "${flags[@]}" "$root/fuzz/$t.cpp" "${objects[@]}" -o "$out/$t"
done
}

case "${1:-}" in
  "") build ;;
  regress)
    build
    for t in "${targets[@]}"; do
      dir="$root/fuzz/regressions/$t"
      if [[ -d $dir ]] && compgen -G "$dir/*" >/dev/null; then
        for level in portable sse2 avx2 avx512; do
          ran=$(TVANE_SCAN_LEVEL=$level "$out/$t" "$dir"/* 2>&1 | grep -c '^Executed') || true
          echo "$t at $level: $ran of $(ls "$dir" | wc -l) inputs ran clean"
        done
      fi
    done
    ;;
  run)
    t=$2
    secs=$3
    corpus="$root/fuzz/corpus-$t"
    mkdir -p "$corpus" "$root/fuzz/regressions/$t"
    seeds=()
    [[ -d $root/fuzz/seeds/$t ]] && seeds=("$root/fuzz/seeds/$t")
    "$out/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -dict="$root/fuzz/json.dict" -artifact_prefix="$root/fuzz/regressions/$t/" \
      -print_final_stats=1 "$corpus" "${seeds[@]}"
    ;;
esac
