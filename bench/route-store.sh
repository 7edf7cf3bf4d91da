#!/usr/bin/env bash
# Routing speed: the same objects sent straight from storescu to storescp, through a plain TCP
# relay (socat) and through the router (storescu -> Router -> storescp), in one run. Prints the
# times and the ratios relay/direct and routed/direct of the throughput (1.0 = no cost). The
# relay is the ceiling for a router that answers only after the destination has answered.
#
#   bench/route-store.sh [build-dir] [count] [sample] [runs]
#
# The objects are made from a pydicom sample (default CT_small.dcm) with new Study, Series and
# SOP Instance UIDs; with ROWS=n in the environment their image is enlarged to n x n pixels
# (ROWS=512 gives 512 KiB CT objects). MAXPDU=n sets the PDU size of all three programs
# (default 131072). PARALLEL=n sends the objects over n associations at once (n storescu, each
# with its share). Every process runs with TCP_NODELAY=1. Not a test: nothing is asserted.
set -euo pipefail

BUILD_DIR=$(cd "${1:-build}" && pwd)
COUNT=${2:-500}
SAMPLE=${3:-CT_small.dcm}
RUNS=${4:-3}
ROWS=${ROWS:-0}
MAXPDU=${MAXPDU:-131072}
PARALLEL=${PARALLEL:-1}
PYDICOM_DATA=/usr/lib/python3/dist-packages/pydicom/data/test_files
ROUTER="$BUILD_DIR/bin/Router"
[ -x "$ROUTER" ] || { echo "no Router in $BUILD_DIR/bin" >&2; exit 1; }
command -v socat > /dev/null || { echo "socat is missing (scripts/install-deps.sh)" >&2; exit 1; }

. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

export TCP_NODELAY=1
bench_setup quendra-bench

# --- the objects ---------------------------------------------------------------------------
make_objects "$WORK/data" "$COUNT" "$PYDICOM_DATA/$SAMPLE" "$ROWS"
BYTES=$(du -sb "$WORK/data" | cut -f1)
# One share of the objects per association.
i=0
for f in "$WORK"/data/*.dcm; do
  mkdir -p "$WORK/share$((i % PARALLEL))"
  mv "$f" "$WORK/share$((i % PARALLEL))/"
  i=$((i + 1))
done

# --- destination and router ----------------------------------------------------------------
SINK_PORT=$(free_port)
storescp --ignore --max-pdu "$MAXPDU" -aet SINK "$SINK_PORT" > "$WORK/storescp.log" 2>&1 &
PIDS+=($!)
wait_port "$SINK_PORT"

RELAY_PORT=$(free_port)
socat -b 262144 "TCP-LISTEN:$RELAY_PORT,bind=127.0.0.1,fork,reuseaddr,nodelay" "TCP:127.0.0.1:$SINK_PORT,nodelay" \
  > "$WORK/socat.log" 2>&1 &
PIDS+=($!)
wait_port "$RELAY_PORT"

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

# --- runs, alternating direct, relay and routed --------------------------------------------
# port -> seconds until every association has sent its share
run() {
  local start end pids=() k
  start=$(now)
  for k in $(seq 0 $((PARALLEL - 1))); do
    storescu --max-pdu "$MAXPDU" -aet SRC -aec SINK 127.0.0.1 "$1" "$WORK/share$k"/*.dcm \
      > "$WORK/storescu$k.log" 2>&1 &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do
    wait "${pids[$k]}" || { echo "storescu failed:" >&2; cat "$WORK/storescu$k.log" >&2; exit 1; }
  done
  end=$(now)
  seconds_between "$start" "$end"
}

DIRECT=()
RELAYED=()
ROUTED=()
for _ in $(seq 1 "$RUNS"); do
  DIRECT+=("$(run "$SINK_PORT")")
  RELAYED+=("$(run "$RELAY_PORT")")
  ROUTED+=("$(run "$ROUTER_PORT")")
done
D=$(printf '%s\n' "${DIRECT[@]}" | median)
S=$(printf '%s\n' "${RELAYED[@]}" | median)
R=$(printf '%s\n' "${ROUTED[@]}" | median)

printf 'objects:  %d x %s (%d bytes in all), PDU %d, %d association(s), %d runs each, medians\n' \
  "$COUNT" "$SAMPLE" "$BYTES" "$MAXPDU" "$PARALLEL" "$RUNS"
awk -v n="$COUNT" -v d="$D" -v s="$S" -v r="$R" 'BEGIN {
  printf "direct:   %.3f s  (%.0f objects/s)\n", d, n / d
  printf "relay:    %.3f s  (%.0f objects/s)\n", s, n / s
  printf "routed:   %.3f s  (%.0f objects/s)\n", r, n / r
  printf "ratio relay/direct (throughput, the ceiling): %.2f\n", d / s
  printf "ratio routed/direct (throughput): %.2f\n", d / r
}'
