#!/usr/bin/env bash
# Installs what is missing, builds Calvera and runs the default example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B _build/release -DCMAKE_BUILD_TYPE=Release -DCALVERA_BUILD_TESTS=OFF >/dev/null
cmake --build _build/release -j "$(nproc)" >/dev/null
./_build/release/examples/calvera_example
