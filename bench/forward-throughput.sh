#!/usr/bin/env bash
# Forwarding speed: the same objects sent through the router twice per run, over one
# association each: once to a destination that no forward rule selects (routing only) and once
# to one that a rule selects (routing plus spooling every object before its answer, and
# forwarding to a second destination after the association ended). Prints both times, the
# ratio of the throughputs (1.0 = spooling costs nothing; the aim is >= 0.5), and when the last
# forwarded object arrived, counted from the start of the sending.
#
#   bench/forward-throughput.sh [build-dir] [count] [runs]
#
# The objects are synthetic CT images, 512 x 512 x 16 bit (12 stored), 512 KiB each, with their
# own SOP Instance UIDs; with SAMPLE=<file> in the environment they are copies of that pydicom
# sample instead (SAMPLE=CT_small.dcm gives 39 KB CT objects). MAXPDU=n sets the PDU size of
# every program (default 131072). Every process runs with TCP_NODELAY=1. Not a test: nothing is
# asserted.
set -euo pipefail

BUILD_DIR=$(cd "${1:-build}" && pwd)
COUNT=${2:-500}
RUNS=${3:-3}
SAMPLE=${SAMPLE:-}
MAXPDU=${MAXPDU:-131072}
PYDICOM_DATA=/usr/lib/python3/dist-packages/pydicom/data/test_files
ROUTER="$BUILD_DIR/bin/Router"
[ -x "$ROUTER" ] || { echo "no Router in $BUILD_DIR/bin" >&2; exit 1; }

. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

export TCP_NODELAY=1
bench_setup quendra-bench-fwd
files_in() { find "$1" -maxdepth 1 -type f | wc -l; }

# --- the objects ---------------------------------------------------------------------------
make_objects "$WORK/data" "$COUNT" "${SAMPLE:+$PYDICOM_DATA/$SAMPLE}"
BYTES=$(du -sb "$WORK/data" | cut -f1)

# --- destinations and router ---------------------------------------------------------------
# SINK takes the routed copies (under both called AE titles); FWD takes the forwarded ones and
# writes them, each under a name of its own, so arrivals can be counted.
SINK_PORT=$(free_port)
storescp -pdu "$MAXPDU" --ignore -aet SINK "$SINK_PORT" > "$WORK/sink.log" 2>&1 &
PIDS+=($!)
mkdir -p "$WORK/forwarded"
FWD_PORT=$(free_port)
storescp -pdu "$MAXPDU" +uf -od "$WORK/forwarded" -aet FWD "$FWD_PORT" > "$WORK/fwd.log" 2>&1 &
PIDS+=($!)
wait_port "$SINK_PORT"
wait_port "$FWD_PORT"

ROUTER_PORT=$(free_port)
export PROGRAMDATA="$WORK/programdata"
export TMPDIR="$WORK/tmp"
SPOOL_DIR=${SPOOL:-$WORK/spool}
mkdir -p "$SPOOL_DIR" "$TMPDIR"
SPOOL_DIR=$(cd "$SPOOL_DIR" && pwd)
start_router "$ROUTER_PORT" <<XML
<vedazoriv version="3">
    <common logmode="0" logmaxsize="10485760" logmaxcount="1" loglevel="30000" />
    <dicom aetitle="ROUTER" enableinsecure="true" insecureport="$ROUTER_PORT" enablesecure="false" secureport="$((ROUTER_PORT + 1))" maxassociations="25" maxassociationsae="15" maxpdu="$MAXPDU" enablesearchforall="true" enablepseudo="false" rejectwithoutimplementationuid="false" acceptunknownsop="false" dimsetimeout="0" acsetimeout="30" />
    <entities>
        <entitylist>
            <entity alias="Source" aetitle="SRC" hostname="127.0.0.1" port="104" enableconversion="false" preferredsyntax="2" />
            <entity alias="Sink" aetitle="SINK" hostname="127.0.0.1" port="$SINK_PORT" enableconversion="false" preferredsyntax="2" />
            <entity alias="Sink forwarding" aetitle="SINKF" hostname="127.0.0.1" port="$SINK_PORT" enableconversion="false" preferredsyntax="2" />
            <entity alias="Forward target" aetitle="FWD" hostname="127.0.0.1" port="$FWD_PORT" enableconversion="false" preferredsyntax="2" />
        </entitylist>
        <accesslist>
            <access aetitle="SINK" allowall="true" />
            <access aetitle="SINKF" allowall="true" />
        </accesslist>
    </entities>
    <forward enable="true" asynchron="true" storefolder="$SPOOL_DIR" retries="3" waittime="5" maxprocesses="10">
        <forwardlist>
            <action status="1" description="objects sent to SINKF" type="1" priority="0" aetitle="FWD" listtype="0">
                <condition type="1" tagkey="ffffffff" tagcomparevalue="" aetitle="SINKF" timestart="0" timeend="0" daystart="-1" dayend="-1" istrue="true" />
            </action>
        </forwardlist>
    </forward>
    <attributes enable="false" />
    <aemapping enable="false" />
</vedazoriv>
XML

# --- runs, alternating routing only and routing with forwarding -----------------------------
send() { timed_storescu -pdu "$MAXPDU" -aet SRC -aec "$1" 127.0.0.1 "$ROUTER_PORT" "$WORK"/data/*.dcm; } # called AE -> seconds

PLAIN=()
FORWARDING=()
ARRIVED=()
for run in $(seq 1 "$RUNS"); do
  PLAIN+=("$(send SINK)")
  start=$(now)
  FORWARDING+=("$(send SINKF)")
  expected=$((run * COUNT))
  for _ in $(seq 1 6000); do
    [ "$(files_in "$WORK/forwarded")" -ge "$expected" ] && break
    sleep 0.05
  done
  got=$(files_in "$WORK/forwarded")
  [ "$got" -ge "$expected" ] || { echo "only $got of $expected objects forwarded" >&2; exit 1; }
  ARRIVED+=("$(seconds_between "$start" "$(now)")")
  # Wait until the spool is empty again before the next run.
  for _ in $(seq 1 600); do
    [ -z "$(ls -A "$SPOOL_DIR")" ] && break
    sleep 0.05
  done
done
P=$(printf '%s\n' "${PLAIN[@]}" | median)
F=$(printf '%s\n' "${FORWARDING[@]}" | median)
A=$(printf '%s\n' "${ARRIVED[@]}" | median)

printf 'objects:  %d x %s (%d bytes in all), PDU %d, %d runs each, medians\n' "$COUNT" "${SAMPLE:-512 KiB CT}" "$BYTES" "$MAXPDU" "$RUNS"
awk -v n="$COUNT" -v p="$P" -v f="$F" -v a="$A" 'BEGIN {
  printf "routing only:          %.3f s  (%.0f objects/s)\n", p, n / p
  printf "routing + forwarding:  %.3f s  (%.0f objects/s)\n", f, n / f
  printf "ratio (throughput, forwarding / routing only): %.2f\n", p / f
  printf "last forwarded object arrived after %.3f s\n", a
}'
