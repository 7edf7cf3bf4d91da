#!/usr/bin/env bash
# Fuzzes the scan road against the read road of received datasets (tests/core/ScanDifferential.*)
# with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer, with the toolkit's
# settings the router reads peers' datasets with:
#
#   tools/fuzz-scan.sh [seconds] [work-folder] [jobs]
#
# Builds the fuzz target with clang into the work folder (default build/fuzz-scan), seeds its
# corpus with pydicom's samples in the syntaxes the target reads (explicit VR little and big
# endian, three compressed syntaxes, implicit VR little endian, and deflated explicit VR little
# endian, whose seeds are the inflated datasets: the target deflates them) and with
# tests/core/data/scan-differential, and runs `jobs` fuzzers (default one per two cores) for the
# given time (default 600). An input on which the roads differ, or that crashes, is left in the
# work folder as crash-*; build/bin/scan_differential_replay FILE runs it again with the normal
# build, and once mended it belongs in tests/core/data/scan-differential. CTest builds and runs it
# for a few seconds with one job (FuzzScan.BuildsAndRunsOnItsCorpus); without clang++ it exits 77,
# which CTest counts as skipped.
set -euo pipefail

SECONDS_TO_RUN=${1:-600}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mkdir -p "${2:-$ROOT/build/fuzz-scan}" && cd "${2:-$ROOT/build/fuzz-scan}" && pwd)
JOBS=${3:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
SAMPLES=/usr/lib/python3/dist-packages/pydicom/data/test_files
command -v clang++ > /dev/null || {
  echo "clang++ is missing (scripts/install-deps.sh): the fuzz target is not built" >&2
  exit 77
}
# Built again only when a source changed; through ccache when there is one.
CXX=(clang++)
command -v ccache > /dev/null && CXX=(ccache clang++)
SOURCES=("$ROOT/tests/core/ScanDifferentialFuzz.cpp" "$ROOT/tests/core/ScanDifferential.cpp"
  "$ROOT/src/libs/Dicom/core/DcmDatasetScan.cpp" "$ROOT/src/libs/Dicom/core/DcmBoundedParser.cpp"
  "$ROOT/src/libs/Dicom/core/ReceiveBudget.cpp")
STAMP=$(cat "${SOURCES[@]}" "$ROOT/tests/core/ScanDifferential.h" "$ROOT/src/libs/Dicom/core/DcmDatasetScan.h" \
  "$ROOT/src/libs/Dicom/core/DcmBoundedParser.h" "$ROOT/src/libs/Dicom/core/ReceiveBudget.h" \
  "$ROOT/tests/support/RawDeflate.h" "${BASH_SOURCE[0]}" |
  sha1sum | cut -d' ' -f1)
if [[ ! -x $WORK/scan-fuzz || $(cat "$WORK/scan-fuzz.sources" 2> /dev/null) != "$STAMP" ]]; then
  # Headers are named from the library root ("Dicom/core/DcmDatasetScan.h"), as in the build.
  "${CXX[@]}" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DQUENDRA_LIBFUZZER \
    -I"$ROOT/src/libs" -I"$ROOT/tests" -I"$ROOT/tests/core" "${SOURCES[@]}" \
    -ldcmdata -loflog -lofstd -lz -o "$WORK/scan-fuzz"
  echo "$STAMP" > "$WORK/scan-fuzz.sources"
fi

# The seeds: each sample's dataset (after its meta information), with the two bytes the target
# reads first (the syntax's number and "all at once"), for the syntaxes the target feeds.
mkdir -p "$WORK/corpus"
cp "$ROOT"/tests/core/data/scan-differential/*.bin "$WORK/corpus/"
/usr/bin/python3 - "$SAMPLES" "$WORK/corpus" << 'PY'
import glob, os, struct, sys, zlib
import pydicom
# The target's numbers of the syntaxes (ScanDiff::Decode).
syntaxes = ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2.2', '1.2.840.10008.1.2.4.70', '1.2.840.10008.1.2.5',
            '1.2.840.10008.1.2.4.90', '1.2.840.10008.1.2', '1.2.840.10008.1.2.1.99']
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.dcm'))):
    data = open(path, 'rb').read()
    if len(data) < 144 or data[128:132] != b'DICM':
        continue
    try:
        syntax = str(pydicom.dcmread(path, stop_before_pixels=True).file_meta.TransferSyntaxUID)
    except Exception:
        continue
    if syntax not in syntaxes:
        continue
    group = struct.unpack('<I', data[140:144])[0]
    dataset = data[144 + group:]
    if syntax == syntaxes[6]:
        try:
            dataset = zlib.decompressobj(-zlib.MAX_WBITS).decompress(dataset)
        except zlib.error:
            continue
    seed = bytes([syntaxes.index(syntax), 10]) + dataset
    open(os.path.join(sys.argv[2], 'sample-' + os.path.basename(path) + '.bin'), 'wb').write(seed)
PY

# A difference or a crash ends the run with status 1 (libFuzzer's own 77 means skipped to CTest).
cd "$WORK"
OPTIONS=(-max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=4096 -error_exitcode=1 -timeout_exitcode=1)
if ((JOBS > 1)); then
  ./scan-fuzz "${OPTIONS[@]}" -jobs="$JOBS" -workers="$JOBS" corpus
else
  ./scan-fuzz "${OPTIONS[@]}" corpus
fi
