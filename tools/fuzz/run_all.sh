#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a given time, all at once,
# each on a working copy of its stored corpus; crashes land in
# <build>/fuzz-findings/<target>/. With --merge the new inputs that add
# coverage are merged (minimised) back into the stored corpora.
#
#   tools/fuzz/run_all.sh [--build DIR] [--seconds N] [--only NAME] [--merge]
#
# The build is made with clang and -DNALO_FUZZ=ON, for example:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
#     -DCMAKE_BUILD_TYPE=Debug -DNALO_FUZZ=ON && ninja -C build/fuzz
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/fuzz"
seconds=600
only=""
merge=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--seconds N] [--only NAME] [--merge]" >&2; exit 2 ;;
  esac
done

# The stored corpus of a target is the directory its replay test reads.
corpus_of() {
  grep -rh "add_test(\[=\[$1_corpus\]=\]" "$build" --include=CTestTestfile.cmake |
    sed 's/.*" "\(.*\)")$/\1/' | head -1
}

work="$build/fuzz-work"
findings="$build/fuzz-findings"
mkdir -p "$work" "$findings"
pids=()
names=()
while IFS= read -r bin; do
  name="$(basename "$bin" _fuzzer)"
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  stored="$(corpus_of "$name")"
  mkdir -p "$work/$name" "$findings/$name"
  [ -n "$stored" ] && [ -d "$stored" ] && cp -n "$stored"/* "$work/$name"/ 2>/dev/null
  "$bin" "$work/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name/" -print_final_stats=1 \
    > "$findings/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done < <(find "$build" -name '*_fuzzer' -type f -perm -u+x | sort)

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    result="clean"
  else
    result="FINDING (see $findings/${names[$i]}/ and ${names[$i]}.log)"
    status=1
  fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/${names[$i]}.log" | grep -o '[0-9]*$')"
  printf '%-18s %-10s runs %s\n' "${names[$i]}" "$result" "${runs:-?}"
  if [ "$merge" = 1 ]; then
    stored="$(corpus_of "${names[$i]}")"
    if [ -n "$stored" ] && [ -d "$stored" ]; then
      "$build/$(cd "$build" && find . -name "${names[$i]}_fuzzer" -type f | head -1)" \
        -merge=1 "$stored" "$work/${names[$i]}" > /dev/null 2>&1
    fi
  fi
done
exit $status
