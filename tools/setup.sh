#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: tools/setup.sh [build-dir] [build-type]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libimgui-dev libstb-dev
  libbullet-dev libsqlite3-dev libglm-dev zlib1g-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core clang-format
  libcpp-httplib-dev nlohmann-json3-dev libpqxx-dev libsodium-dev libssl-dev postgresql wrk haproxy
  chromium chromium-driver python3-selenium python3-jsonschema)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# The before-commit format check, for a developer's clone.
if git rev-parse --git-dir >/dev/null 2>&1 && [ -z "$(git config core.hooksPath || true)" ]; then
  git config core.hooksPath tools/hooks || true
fi

BUILD_DIR=${1:-build}
BUILD_TYPE=${2:-RelWithDebInfo}
# OFFROAD_WERROR=ON (./test, CI) makes warnings errors; unset, the build keeps what it was configured with.
WERROR=()
[ -n "${OFFROAD_WERROR:-}" ] && WERROR=(-DOFFROAD_WERROR="$OFFROAD_WERROR")
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${WERROR[@]}" >/dev/null
# One compiler per core, but no more than the free memory holds (about 1 GiB each): several builds at
# once on one machine would otherwise have the kernel kill compilers.
JOBS=$(nproc)
FREE_GIB=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo "$JOBS")
[ "$FREE_GIB" -lt "$JOBS" ] && JOBS=$FREE_GIB
[ "$JOBS" -ge 1 ] || JOBS=1
cmake --build "$BUILD_DIR" -j "$JOBS"
