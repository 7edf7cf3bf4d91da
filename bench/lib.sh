# Shell functions shared by the benchmark scripts that run the router between DCMTK's tools.
# Sourced, not run: `. "$(dirname "$0")/lib.sh"`.

# bench_setup NAME: a fresh work folder in $WORK (/tmp/NAME-XXXXXX) and the list $PIDS of the
# processes the script starts; when the script ends they are stopped and the folder goes.
bench_setup() {
  WORK=$(mktemp -d "/tmp/$1-XXXXXX")
  PIDS=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}

# A TCP port on 127.0.0.1 that is free now.
free_port() {
  /usr/bin/python3 -c 'import random, socket
while True:
    p = random.randint(20000, 32000); s = socket.socket()
    try:
        s.bind(("127.0.0.1", p)); break
    except OSError:
        pass
    finally:
        s.close()
print(p)'
}
# Waits up to 10 s until something listens on the port; ends the script when nothing does.
wait_port() {
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2; exit 1
}
now() { date +%s.%N; }
# The seconds from START to END (both from now).
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
# The median of the numbers on stdin, one a line.
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# timed_storescu ARGS...: runs storescu with ARGS and prints the seconds it took; when it fails,
# its output goes to stderr and the (sub)shell ends.
timed_storescu() {
  local start end
  start=$(now)
  storescu "$@" > "$WORK/storescu.log" 2>&1 ||
    { echo "storescu failed:" >&2; cat "$WORK/storescu.log" >&2; exit 1; }
  end=$(now)
  seconds_between "$start" "$end"
}

# start_router PORT: writes stdin as router.xml below $PROGRAMDATA, starts $ROUTER -console and
# waits until it listens on PORT.
start_router() {
  mkdir -p "$PROGRAMDATA/Quendra/conf" "$PROGRAMDATA/Quendra/log"
  cat > "$PROGRAMDATA/Quendra/conf/router.xml"
  "$ROUTER" -console > "$WORK/router.console" 2>&1 &
  PIDS+=($!)
  wait_port "$1"
}

# make_objects FOLDER COUNT [SAMPLE [ROWS]]: COUNT objects obj00000.dcm ... in FOLDER, one study
# and series, each with its own SOP Instance UID and instance number. Without SAMPLE: synthetic
# CT images, 512 x 512 x 16 bit (12 stored), 512 KiB each. With SAMPLE (a file): copies of it,
# its image enlarged to ROWS x ROWS pixels when ROWS > 0.
make_objects() {
  mkdir -p "$1"
  /usr/bin/python3 - "$1" "$2" "${3:-}" "${4:-0}" <<'PY'
import sys
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder, count, sample, rows = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
if sample:
    ds = pydicom.dcmread(sample)
    if rows > 0:
        frame = len(ds.PixelData) // (ds.Rows * ds.Columns)
        ds.Rows = ds.Columns = rows
        ds.PixelData = bytes((i * 7) & 0xFF for i in range(rows * rows * frame))
else:
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ds.Modality = "CT"
    ds.PatientName = "Bench^Forward"
    ds.PatientID = "BENCH"
    ds.Rows = ds.Columns = 512
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.PixelData = bytes((i * 7) & 0xFF for i in range(4096)) * 128  # 512 KiB
ds.StudyInstanceUID = generate_uid()
ds.SeriesInstanceUID = generate_uid()
for i in range(count):
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.InstanceNumber = i + 1
    ds.save_as(f"{folder}/obj{i:05d}.dcm", write_like_original=False)
PY
}
