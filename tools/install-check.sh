#!/usr/bin/env bash
# Installs the game and the server as a player or an operator would, runs them from there, and
# uninstalls them again, leaving nothing behind.
#   tools/install-check.sh BUILD_DIR             cmake --install into a fresh prefix
#   tools/install-check.sh --packages BUILD_DIR  CPack's two .deb files: unpacked into a fresh prefix,
#                                                and, as root, installed with dpkg -i and purged
set -euo pipefail
PACKAGES=0
if [ "${1:-}" = --packages ]; then
  PACKAGES=1
  shift
fi
BUILD=$(cd "${1:?usage: tools/install-check.sh [--packages] BUILD_DIR}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/offroad-install.XXXXXX")
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "install check: $*" >&2
  exit 1
}

# The game headless from its installed binary: it finds its data beside it and plays its boot flow.
check_game() { # BINARY DATA_DIR
  local out
  out=$("$1" --version)
  grep -qx "Game data: $2" <<<"$out" || fail "$1 did not find its data in $2: $out"
  env -u DISPLAY "$1" --headless --frames 120 --data-dir "$WORK/saves" >"$WORK/game.log" 2>&1 ||
    fail "$1 --headless failed: $(tail -5 "$WORK/game.log")"
  "$1" --level 1 --data-dir "$WORK/saves" >"$WORK/level.log" 2>&1 ||
    fail "$1 --level 1 was not won: $(tail -5 "$WORK/level.log")"
  rm -rf "$WORK/saves"
}

# The server from its installed binary, until it answers its health call.
check_server() { # BINARY
  mkdir -p "$WORK/server"
  exec 4< <(exec "$1" --port 0 --workers 1 --data-dir "$WORK/server" 2>"$WORK/server.log")
  SERVER_PID=$!
  local line port
  read -r -t 60 line <&4 || fail "$1 did not start: $(cat "$WORK/server.log")"
  port=${line#listening on *:}
  port=${port%% *}
  [[ "$port" =~ ^[0-9]+$ ]] || fail "$1 said: $line"
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /v1/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&5
  local answer
  answer=$(cat <&5)
  exec 5<&-
  grep -q '"ok"' <<<"$answer" || fail "$1 answered: $answer"
  kill "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
  exec 4<&-
  rm -rf "$WORK/server"
}

# What a player's desktop and an operator's system look for.
check_layout() { # PREFIX ETC UNIT_DIR
  local f
  for f in "$1/games/offroad" "$1/bin/offroad-server" "$1/share/offroad/controllers.txt" \
    "$1/share/offroad/levels/level.schema.json" "$1/share/offroad/levels/01.json" \
    "$1/share/applications/offroad.desktop" "$1/share/icons/hicolor/scalable/apps/offroad.svg" \
    "$1/share/metainfo/com.example.offroad.metainfo.xml" "$1/share/man/man6/offroad.6" \
    "$1/share/man/man1/offroad-server.1" "$2/offroad-server/offroad-server.conf" \
    "$3/offroad-server.service"; do
    [ -e "$f" ] || [ -e "$f.gz" ] || fail "missing $f"
  done
}

if [ "$PACKAGES" = 0 ]; then
  PREFIX="$WORK/prefix"
  cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || fail "cmake --install: $(tail -5 "$WORK/install.log")"
  check_layout "$PREFIX" "$PREFIX/etc" "$PREFIX/lib/systemd/system"
  check_game "$PREFIX/games/offroad" "$PREFIX/share/offroad"
  check_server "$PREFIX/bin/offroad-server"
  # Uninstalling: every file the install wrote goes, and with them every folder it made.
  xargs -d '\n' rm -f <"$BUILD/install_manifest.txt"
  find "$PREFIX" -depth -type d -empty -delete
  [ ! -e "$PREFIX" ] || fail "left after uninstalling: $(find "$PREFIX" | head)"
  echo "install check: cmake --install, the installed game and server ran, uninstalled cleanly"
  exit 0
fi

(cd "$BUILD" && cpack -G DEB >"$WORK/cpack.log") || fail "cpack: $(tail -20 "$WORK/cpack.log")"
GAME_DEB=$(ls "$BUILD"/offroad-trails_*.deb | tail -1)
SERVER_DEB=$(ls "$BUILD"/offroad-server_*.deb | tail -1)
for deb in "$GAME_DEB" "$SERVER_DEB"; do
  echo "built $(basename "$deb"): $(dpkg-deb -f "$deb" Package Version Depends | tr '\n' ' ')"
done
SERVER_FILES=$(dpkg-deb -c "$SERVER_DEB")
grep -q ' ./etc/offroad-server/offroad-server.conf$' <<<"$SERVER_FILES" || fail "the server's package has no config under /etc"
grep -q ' ./lib/systemd/system/offroad-server.service$' <<<"$SERVER_FILES" || fail "the server's package has no unit"
grep -qx /etc/offroad-server/offroad-server.conf <<<"$(dpkg-deb --ctrl-tarfile "$SERVER_DEB" | tar -xO ./conffiles)" ||
  fail "the server's config is no conffile"

# A clean prefix: the packages' files unpacked, run from there.
ROOT="$WORK/root"
dpkg-deb -x "$GAME_DEB" "$ROOT"
dpkg-deb -x "$SERVER_DEB" "$ROOT"
check_layout "$ROOT/usr" "$ROOT/etc" "$ROOT/lib/systemd/system"
check_game "$ROOT/usr/games/offroad" "$ROOT/usr/share/offroad"
check_server "$ROOT/usr/bin/offroad-server"
rm -rf "$ROOT"
echo "install check: both packages unpacked into a clean prefix, the game and the server ran"

# Into the machine, as root: dpkg -i, run, purge, nothing left.
if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$GAME_DEB" "$SERVER_DEB" >"$WORK/dpkg.log" 2>&1 || fail "dpkg -i: $(tail -20 "$WORK/dpkg.log")"
  check_layout /usr /etc /lib/systemd/system
  check_game /usr/games/offroad /usr/share/offroad
  check_server /usr/bin/offroad-server
  dpkg --purge offroad-trails offroad-server >>"$WORK/dpkg.log" 2>&1 || fail "dpkg --purge: $(tail -20 "$WORK/dpkg.log")"
  for f in /usr/games/offroad /usr/bin/offroad-server /usr/share/offroad /etc/offroad-server \
    /lib/systemd/system/offroad-server.service /usr/share/applications/offroad.desktop; do
    [ ! -e "$f" ] || fail "left after purging: $f"
  done
  echo "install check: dpkg -i of both packages, the installed game and server ran, purged cleanly"
fi
