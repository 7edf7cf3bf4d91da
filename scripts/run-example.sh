#!/usr/bin/env bash
# Runs the router in the console on a local data folder with an example configuration.
# The data folder is $PROGRAMDATA/Quendra (default: .data/Quendra in the checkout); when it has
# no conf/router.xml yet, examples/router.xml is copied there with the forward spool folder
# pointed at the local temp folder. Ctrl+C stops the router.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export PROGRAMDATA=${PROGRAMDATA:-$PWD/.data}
export TCP_NODELAY=1
DATA="$PROGRAMDATA/Quendra"
mkdir -p "$DATA/conf" "$DATA/log" "$DATA/temp"
if [ ! -f "$DATA/conf/router.xml" ]; then
  umask 077
  sed "s|storefolder=\"/var/lib/Quendra/temp\"|storefolder=\"$DATA/temp\"|" examples/router.xml \
    > "$DATA/conf/router.xml"
  echo "Example configuration written to $DATA/conf/router.xml"
fi
echo "Data folder: $DATA (log: $DATA/log/router.log)"

# The hint names the AE title, the port and a caller of the configuration that runs (the
# router's defaults where the file says nothing usable).
CONF="$DATA/conf/router.xml"
attr() { xmllint --xpath "string($1)" "$CONF" 2>/dev/null || true; }
number() { local v; v=$(echo "$1" | tr -d '[:space:]'); if [[ "$v" =~ ^\+?[0-9]{1,5}$ ]] && [ "$((10#${v#+}))" -le 65535 ]; then echo "$((10#${v#+}))"; else echo "$2"; fi; }
yes() { case "${1,,}" in 1|y|yes|t|true|on) return 0 ;; 0|n|no|f|false|off) return 1 ;; *) [ "$2" = true ] ;; esac; }
aet=$(attr '/vedazoriv/dicom/@aetitle'); aet=${aet:-VEDAZORIV}
port=$(number "$(attr '/vedazoriv/dicom/@insecureport')" 14000)
tlsport=$(number "$(attr '/vedazoriv/dicom/@secureport')" 2762)
caller=$(attr '/vedazoriv/entities/entitylist/*[1]/@aetitle')
if [ -z "$caller" ]; then
  echo "No entity is configured in $CONF: nobody can call the router until one is added."
  caller=CALLER
fi
if yes "$(attr '/vedazoriv/dicom/@enableinsecure')" true && [ "$port" != 0 ]; then
  echo "Try: echoscu -aet $caller -aec $aet 127.0.0.1 $port"
elif yes "$(attr '/vedazoriv/dicom/@enablesecure')" false && [ "$tlsport" != 0 ]; then
  echo "Try (TLS only): echoscu +tls <key> <certificate> +cf <CA certificate> -aet $caller -aec $aet 127.0.0.1 $tlsport"
fi
exec "$BUILD_DIR/bin/Router" -console
