#!/usr/bin/env bash
# Installs what is missing, builds, and either starts Vorlex or runs every test.
#   ./setup.sh start   build and start the program
#   ./setup.sh test    build with sanitizers and optimised, and run all tests in both
set -euo pipefail
cd "$(dirname "$0")"

# The one package list, for building, running and testing.
PACKAGES=(
  build-essential cmake g++ pkg-config mold
  libgtest-dev libbenchmark-dev
  libmotif-dev libxt-dev libx11-dev libxext-dev libxfixes-dev
  xvfb xdotool x11-utils x11-xserver-utils xclip imagemagick ghostscript mwm
  xfonts-base xfonts-75dpi xfonts-100dpi
  python3
  gnumeric libreoffice-calc-nogui nodejs npm python3-xlrd
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    # Node.js from elsewhere brings its own npm: the commands are enough.
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  start)
    install_missing
    cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEX_TESTS=OFF
    cmake --build build/run -j "$jobs"
    shift
    VORLEX="$PWD/build/run/vorlex" exec build/run/vorlex/vorlex "$@"
    ;;
  test)
    install_missing
    # SheetJS for the file peer test, pinned by the package lock there.
    if [ ! -d tests/files/peer/node_modules/xlsx ]; then
      (cd tests/files/peer && npm ci --no-audit --no-fund)
    fi
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Both builds: the sanitizer build, and the optimised build that
    # "start" makes, with its tests; debugging information of line numbers
    # only, which stack traces need.
    status=0
    common=(-DVORLEX_LINES_ONLY=ON)
    echo "== test build"
    cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVORLEX_SANITIZE=ON "${common[@]}"
    cmake --build build/test -j "$jobs"
    # The optimised build compiles at the lowest priority while the
    # sanitizer entries run: those mostly wait on their X servers.
    echo "== release build (behind the test entries)"
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEX_SANITIZE=OFF "${common[@]}"
    ( if nice -n 19 cmake --build build/release -j "$jobs" >build/release-build.log 2>&1
      then echo 0; else echo 1; fi >build/release-build.rc ) &
    builder=$!
    # Window entries spend most of their time waiting on their own X
    # server, so twice as many entries as processors run at once.
    ctest --test-dir build/test --output-on-failure -j "$((jobs * 2))" || status=1
    wait "$builder" || true
    if [ "$(cat build/release-build.rc 2>/dev/null)" != 0 ]; then
      cat build/release-build.log
      echo "release build failed" >&2
      exit 1
    fi
    tail -n 3 build/release-build.log
    echo "== release tests"
    ctest --test-dir build/release --output-on-failure -j "$((jobs * 2))" || status=1
    exit $status
    ;;
  *)
    echo "usage: $0 start|test" >&2
    exit 2
    ;;
esac
