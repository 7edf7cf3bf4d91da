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

# The router prints how to call it (an echoscu line for the configuration it read) when it
# starts in the console.
exec "$BUILD_DIR/bin/Router" -console
