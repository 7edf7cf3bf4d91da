#!/usr/bin/env bash
# Runs the router in the console on a local data folder with an example configuration.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export PROGRAMDATA=${PROGRAMDATA:-$PWD/.data}
export TCP_NODELAY=1
mkdir -p "$PROGRAMDATA/Quendra/conf"
if [ ! -f "$PROGRAMDATA/Quendra/conf/router.xml" ] && [ -f examples/router.xml ]; then
  cp examples/router.xml "$PROGRAMDATA/Quendra/conf/router.xml"
  chmod 600 "$PROGRAMDATA/Quendra/conf/router.xml"
fi
echo "Data folder: $PROGRAMDATA/Quendra"
exec "$BUILD_DIR/bin/Router" -console
