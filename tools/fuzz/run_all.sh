#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a given time, a few at a
# time, each on a working copy of its stored corpus; crashes, hangs and
# leaks land in <build>/fuzz-findings/<target>/ with the target's log beside
# them (every finding of the run, not only the first). With --merge the inputs that add coverage are merged back into the
# stored corpora (libFuzzer's -merge=1 keeps only inputs that add coverage
# over what the stored corpus already reaches), as long as a folder stays
# within --max-corpus files (200; the smallest new inputs first).
#
#   tools/fuzz/run_all.sh [--build DIR] [--seconds N] [--jobs N] [--only NAME]... [--merge]
#                         [--max-corpus N]
#
# The build is made with clang and -DNALO_FUZZ=ON, for example:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#     -DNALO_FUZZ=ON -DNALO_SANITIZE=ON -DNALO_WERROR=OFF && ninja -C build/fuzz
# (NALO_SANITIZE puts the libraries under ASan and UBSan too; without it
# only the fuzz entry files are.)
#
# Prints one line per target: clean or FINDING, the runs, the corpus size.
# Exits 1 when any target found something.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/fuzz"
seconds=600
jobs=6
max_corpus=200
only=()
merge=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    --merge) merge=1; shift ;;
    --max-corpus) max_corpus="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--seconds N] [--jobs N] [--only NAME]... [--merge]" \
         "[--max-corpus N]" >&2
       exit 2 ;;
  esac
done

# The stored corpus of a target is the directory its replay test reads.
corpus_of() {
  grep -rh "add_test(\[=\[$1_corpus\]=\]" "$build" --include=CTestTestfile.cmake |
    sed 's/.*" "\(.*\)")$/\1/' | head -1
}

wanted() {
  [ ${#only[@]} -eq 0 ] && return 0
  local n
  for n in "${only[@]}"; do [ "$n" = "$1" ] && return 0; done
  return 1
}

work="$build/fuzz-work"
findings="$build/fuzz-findings"
mkdir -p "$work" "$findings"

# Copies the inputs of $1 that $2 lacks into $2, smallest first, while $2
# holds fewer than $max_corpus files. The merge takes inputs in order of
# size and keeps those that add coverage, so the smallest new ones are
# the first it kept.
add_smallest() {
  local from="$1" to="$2" count f
  count="$(find "$to" -type f | wc -l)"
  while IFS= read -r f; do
    [ "$count" -ge "$max_corpus" ] && break
    [ -e "$to/$f" ] && continue
    cp "$from/$f" "$to/$f"
    count=$((count + 1))
  done < <(ls -S -r "$from")
}

# Runs one target to its end, merges, and writes its summary line to
# $findings/<name>.result.
run_one() {
  local bin="$1" name stored rc result runs before after found
  name="$(basename "$bin" _fuzzer)"
  stored="$(corpus_of "$name")"
  mkdir -p "$work/$name" "$findings/$name"
  if [ -n "$stored" ] && [ -d "$stored" ]; then
    cp -n "$stored"/* "$work/$name"/ 2>/dev/null
  fi
  # Fork mode with the ignore flags: a finding is written out and the run
  # goes on, so a target with a known finding still runs its whole time.
  touch "$findings/$name.start"
  "$bin" "$work/$name" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name/" > "$findings/$name.log" 2>&1
  rc=$?
  found="$(find "$findings/$name" -type f -newer "$findings/$name.start" | wc -l)"
  if [ $rc -eq 0 ] && [ "$found" -eq 0 ]; then
    result="clean"
  else
    result="FINDING($found,rc=$rc)"
  fi
  runs="$(grep -o '^#[0-9]*' "$findings/$name.log" | tail -1 | tr -d '#')"
  before="-"
  after="-"
  if [ -n "$stored" ] && [ -d "$stored" ]; then
    before="$(find "$stored" -type f | wc -l)"
    if [ "$merge" = 1 ]; then
      # Merged into a copy first: the stored folder takes the new inputs
      # only up to --max-corpus files, so the replay under CTest stays quick.
      local merged="$work/$name.merged"
      rm -rf "$merged"
      mkdir -p "$merged"
      cp "$stored"/* "$merged"/ 2>/dev/null
      "$bin" -merge=1 "$merged" "$work/$name" > "$findings/$name.merge.log" 2>&1
      add_smallest "$merged" "$stored"
    fi
    after="$(find "$stored" -type f | wc -l)"
  fi
  printf '%-18s %-16s runs %-10s corpus %s -> %s\n' "$name" "$result" "${runs:-?}" \
    "$before" "$after" > "$findings/$name.result"
}

status=0
running=0
names=()
while IFS= read -r bin; do
  name="$(basename "$bin" _fuzzer)"
  wanted "$name" || continue
  names+=("$name")
  rm -f "$findings/$name.result"
  run_one "$bin" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done < <(find "$build" -name '*_fuzzer' -type f -perm -u+x | sort)
wait

for name in "${names[@]}"; do
  if [ -f "$findings/$name.result" ]; then
    cat "$findings/$name.result"
    grep -q FINDING "$findings/$name.result" && status=1
  else
    printf '%-18s %s\n' "$name" "NO RESULT"
    status=1
  fi
done
exit $status
