#!/usr/bin/env bash
# Routing speed: the same objects sent once straight from storescu to storescp and once through
# the router (storescu -> Router -> storescp), one association each, in one run. Prints both
# times and the ratio routed/direct of the throughput (1.0 = no cost for routing).
#
#   bench/route-store.sh [build-dir] [count] [sample] [runs]
#
# The objects are made from a pydicom sample (default CT_small.dcm) with new Study, Series and
# SOP Instance UIDs; with ROWS=n in the environment their image is enlarged to n x n pixels
# (ROWS=512 gives 512 KiB CT objects). MAXPDU=n sets the PDU size of all three programs.
# Every process runs with TCP_NODELAY=1. Not a test: nothing is asserted.
set -euo pipefail

BUILD_DIR=$(cd "${1:-build}" && pwd)
COUNT=${2:-500}
SAMPLE=${3:-CT_small.dcm}
RUNS=${4:-3}
ROWS=${ROWS:-0}
MAXPDU=${MAXPDU:-16384}
PYDICOM_DATA=/usr/lib/python3/dist-packages/pydicom/data/test_files
ROUTER="$BUILD_DIR/bin/Router"
[ -x "$ROUTER" ] || { echo "no Router in $BUILD_DIR/bin" >&2; exit 1; }

. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

export TCP_NODELAY=1
bench_setup quendra-bench

# --- the objects ---------------------------------------------------------------------------
make_objects "$WORK/data" "$COUNT" "$PYDICOM_DATA/$SAMPLE" "$ROWS"
BYTES=$(du -sb "$WORK/data" | cut -f1)

# --- destination and router ----------------------------------------------------------------
SINK_PORT=$(free_port)
storescp --ignore --max-pdu "$MAXPDU" -aet SINK "$SINK_PORT" > "$WORK/storescp.log" 2>&1 &
PIDS+=($!)
wait_port "$SINK_PORT"

ROUTER_PORT=$(free_port)
export PROGRAMDATA="$WORK/programdata"
mkdir -p "$PROGRAMDATA/Quendra/temp"
start_router "$ROUTER_PORT" <<XML
<vedazoriv version="3">
    <common logmode="0" logmaxsize="10485760" logmaxcount="1" loglevel="30000" />
    <dicom aetitle="ROUTER" enableinsecure="true" insecureport="$ROUTER_PORT" enablesecure="false" secureport="$((ROUTER_PORT + 1))" maxassociations="25" maxassociationsae="15" maxpdu="$MAXPDU" enablesearchforall="true" enablepseudo="false" rejectwithoutimplementationuid="false" acceptunknownsop="false" dimsetimeout="0" acsetimeout="30" />
    <entities>
        <entitylist>
            <entity alias="Source" aetitle="SRC" hostname="127.0.0.1" port="104" enableconversion="false" preferredsyntax="2" />
            <entity alias="Sink" aetitle="SINK" hostname="127.0.0.1" port="$SINK_PORT" enableconversion="false" preferredsyntax="2" />
        </entitylist>
        <accesslist>
            <access aetitle="SINK" allowall="true" />
        </accesslist>
    </entities>
    <forward enable="false" />
    <attributes enable="false" />
    <aemapping enable="false" />
</vedazoriv>
XML

# --- runs, alternating direct and routed ---------------------------------------------------
run() { timed_storescu --max-pdu "$MAXPDU" -aet SRC -aec SINK 127.0.0.1 "$1" "$WORK"/data/*.dcm; } # port -> seconds

DIRECT=()
ROUTED=()
for _ in $(seq 1 "$RUNS"); do
  DIRECT+=("$(run "$SINK_PORT")")
  ROUTED+=("$(run "$ROUTER_PORT")")
done
D=$(printf '%s\n' "${DIRECT[@]}" | median)
R=$(printf '%s\n' "${ROUTED[@]}" | median)

printf 'objects:  %d x %s (%d bytes in all), PDU %d, %d runs each, medians\n' "$COUNT" "$SAMPLE" "$BYTES" "$MAXPDU" "$RUNS"
awk -v n="$COUNT" -v d="$D" -v r="$R" 'BEGIN {
  printf "direct:   %.3f s  (%.0f objects/s)\n", d, n / d
  printf "routed:   %.3f s  (%.0f objects/s)\n", r, n / r
  printf "ratio routed/direct (throughput): %.2f\n", d / r
}'
