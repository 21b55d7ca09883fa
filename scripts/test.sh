#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build
# and once more, for the unit and integration tests, under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 --no-tests=error

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARNU_SANITIZE=ON -DZARNU_BENCH=OFF
cmake --build build-asan -j "$jobs" --target zarnu_unit_tests zarnu_integration_tests
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -L "^(unit|integration)$" --no-tests=error

# Windows: the portable floors, the features and the Windows OS services,
# cross-built with mingw-w64 and tested under Wine in a prefix of this run's
# own (the build folder's "wine", made anew here).
# No debug information: it makes the static test programs ten times larger and
# their links the slowest step of the leg.
rm -rf build-windows/wine
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
cmake --build build-windows -j "$jobs"
# A test that hangs is run once more, so that a stall of Wine itself does not
# fail the run; a test that hangs twice is a failure.
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 180 --repeat after-timeout:2 --no-tests=error
