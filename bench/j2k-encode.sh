#!/usr/bin/env bash
# Lossless JPEG 2000 encoding: the codec (through the toolkit, as the router converts) against
# opj_compress on the same pixels, in one run. Prints both times per image and the ratio.
#
# usage: bench/j2k-encode.sh [sample] [iterations]
#   sample: a pydicom test file name or a path (default 693_J2KI.dcm, 512x512, 16 bits)
#   BUILD_DIR: the build folder (default build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${BUILD_DIR:-$root/build}"
sample="${1:-693_J2KI.dcm}"
iterations="${2:-50}"
[ -f "$sample" ] || sample="/usr/lib/python3/dist-packages/pydicom/data/test_files/$sample"
bench="$build/bin/j2k_encode_bench"
# Not in the default build: built here (up to date with the codec's sources).
cmake --build "$build" --target j2k_encode_bench >/dev/null
command -v opj_compress >/dev/null || { echo "opj_compress missing (libopenjp2-tools)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

out="$("$bench" "$sample" "$iterations" "$work/image.rawl")"
read -r _ width height comps bits sign frames <<<"$(grep '^image ' <<<"$out")"
read -r _ n ours_seconds ours_bytes <<<"$(grep '^ours ' <<<"$out")"
read -r _ n bare_seconds bare_bytes <<<"$(grep '^bare ' <<<"$out")"

# Resolutions as the codec chooses them (at most 6, fewer for small images).
res=0; c=$((width / 2)); r=$((height / 2))
while [ $c -ne 0 ] && [ $r -ne 0 ] && [ $res -le 6 ]; do
  res=$((res + 1)); prev=$c; c=$((c / 2)); r=$((r / 2)); [ $prev -lt 2 ] && break
done
[ $res -gt 6 ] && res=6; [ $res -lt 1 ] && res=1

mkdir "$work/opj"
for i in $(seq 1 "$iterations"); do cp "$work/image.rawl" "$work/opj/img$i.rawl"; done
mct=0
start=$(date +%s.%N)
opj_compress -ImgDir "$work/opj" -OutFor J2K -F "$width,$height,$comps,$bits,$sign" \
  -n "$res" -mct "$mct" >"$work/opj.log" 2>&1
end=$(date +%s.%N)
opj_bytes=$(stat -c %s "$work/opj/img1.J2K")

awk -v n="$iterations" -v ours="$ours_seconds" -v s="$start" -v e="$end" \
    -v bare="$bare_seconds" -v bb="$bare_bytes" -v ob="$ours_bytes" -v pb="$opj_bytes" -v w="$width" -v h="$height" -v c="$comps" \
    -v b="$bits" -v fr="$frames" -v f="$(basename "$sample")" 'BEGIN {
  opj = e - s
  printf "sample %s: %dx%d, %d component(s), %d bits, first frame, %d iterations\n", f, w, h, c, b, n
  printf "codec (toolkit conversion, lossless): %8.2f ms per image, %d bytes\n", ours * 1000 / n / fr, ob / fr
  printf "opj_compress (one process, lossless): %8.2f ms per image, %d bytes (file read/write included)\n", opj * 1000 / n, pb
  printf "OpenJPEG alone (in-process, same settings): %8.2f ms per image, %d bytes\n", bare * 1000 / n, bb
  printf "ratio codec/opj_compress: %.2f\n", ours / fr / opj
  printf "ratio codec/OpenJPEG alone: %.2f\n", ours / fr / bare
}'
