#!/usr/bin/env bash
# Fuzzes the scan road against the read road of received datasets (tests/core/ScanDifferential.*)
# with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer:
#
#   tools/fuzz-scan.sh [seconds] [work-folder]
#
# Builds the fuzz target with clang into the work folder (default build/fuzz-scan), seeds its
# corpus with pydicom's samples in the syntaxes the target reads and with
# tests/core/data/scan-differential, and runs one fuzzer per two cores for the given time
# (default 600). An input on which the roads differ, or that crashes, is left in the work folder
# as crash-*; build/bin/scan_differential_replay FILE runs it again with the normal build, and
# once mended it belongs in tests/core/data/scan-differential. Not a test: CTest does not run it.
set -euo pipefail

SECONDS_TO_RUN=${1:-600}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mkdir -p "${2:-$ROOT/build/fuzz-scan}" && cd "${2:-$ROOT/build/fuzz-scan}" && pwd)
SAMPLES=/usr/lib/python3/dist-packages/pydicom/data/test_files
command -v clang++ > /dev/null || { echo "clang++ is missing (scripts/install-deps.sh)" >&2; exit 1; }

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DQUENDRA_LIBFUZZER \
  -I"$ROOT/src/libs/Dicom" -I"$ROOT/tests/core" \
  "$ROOT/tests/core/ScanDifferentialFuzz.cpp" "$ROOT/tests/core/ScanDifferential.cpp" \
  "$ROOT/src/libs/Dicom/core/DcmDatasetScan.cpp" "$ROOT/src/libs/Dicom/core/DcmBoundedParser.cpp" \
  -ldcmdata -loflog -lofstd -lz -o "$WORK/scan-fuzz"

# The seeds: each sample's dataset (after its meta information), with the two bytes the target
# reads first (the syntax's number and "all at once"), for the syntaxes the target feeds.
mkdir -p "$WORK/corpus"
cp "$ROOT"/tests/core/data/scan-differential/*.bin "$WORK/corpus/"
/usr/bin/python3 - "$SAMPLES" "$WORK/corpus" <<'PY'
import glob, os, struct, sys
import pydicom
syntaxes = ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2.2', '1.2.840.10008.1.2.4.70', '1.2.840.10008.1.2.5',
            '1.2.840.10008.1.2.4.90']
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
    seed = bytes([syntaxes.index(syntax), 10]) + data[144 + group:]
    open(os.path.join(sys.argv[2], 'sample-' + os.path.basename(path) + '.bin'), 'wb').write(seed)
PY

JOBS=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
cd "$WORK"
./scan-fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=4096 \
  -jobs="$JOBS" -workers="$JOBS" corpus
