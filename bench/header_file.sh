# Sourced by the copy benchmarks (bench/cli_vs_dd.sh, bench/copy_cost.sh):
# header_file PATH LENGTH writes a 1 MiB file of random bytes whose leading block
# (RIFF, AVI, LIST and its size) gives a header of LENGTH bytes to copy.
header_file() {
  local list=$(($2 - 16))
  {
    printf 'RIFF\x00\x00\x10\x00AVI LIST'
    printf "\\x$(printf %02x $((list & 255)))\\x$(printf %02x $(((list >> 8) & 255)))"
    printf "\\x$(printf %02x $(((list >> 16) & 255)))\\x$(printf %02x $(((list >> 24) & 255)))"
    head -c $((1048576 - 20)) /dev/urandom
  } >"$1"
}
