# Sourced by the benchmark scripts that time quellor-cli on make_avi's files:
#   source "$(dirname "$0")/bench_common.sh" "${1:-}" PROGRAM...
# sets root, build (the script's first argument, default build), cli and make_avi, and
# stops with a line when either tool or one of the programs named is missing.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift
cli=$build/app/quellor-cli
make_avi=$build/tests/support/make_avi
for tool in "$cli" "$make_avi"; do
  [ -x "$tool" ] || { echo "no $tool (cmake --build $build --target quellor-cli make_avi)" >&2; exit 2; }
done
for program in "$@"; do
  command -v "$program" >/dev/null || { echo "$program is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
