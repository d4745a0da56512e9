# Sourced by the benchmark runners. `release_build DIR TARGET...` configures
# DIR as a Release build without the tests when it has no build yet, else
# leaves its settings alone; brings the targets up to date; and sets `build`
# to DIR's absolute path. Expects `top`, the project's root.
release_build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  build=$(cd "$dir" && pwd)
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DNALO_WERROR=OFF > /dev/null
  fi
  ninja -C "$build" "$@" > /dev/null
}
