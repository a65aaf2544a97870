#!/bin/sh
# Time of one full paint of the grid window (1408 squares) at the scale
# factors the editor is drawn clean at. usage: bench/grid_repaint.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
for scale in 1 1.25 1.5 2; do
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "$build/bench/grid_repaint" 500 2>/dev/null
done
