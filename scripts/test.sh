#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build
# and once more, for the unit and integration tests, under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)

# The portable floors build with no toolkit, spooler or OS library at all.
cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARNU_PORTABLE_ONLY=ON
cmake --build build-portable -j "$jobs"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 --no-tests=error

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARNU_SANITIZE=ON -DZARNU_BENCH=OFF
cmake --build build-asan -j "$jobs" --target zarnu_unit_tests zarnu_integration_tests
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -L "^(unit|integration)$" --no-tests=error
