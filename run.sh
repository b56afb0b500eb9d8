#!/usr/bin/env bash
# Starts the chat server and one client on this desktop: checks that there is a desktop,
# installs what is missing, builds just the two programs (a release build in build-run/, apart
# from the test builds) and starts the server, then the client, side by side.
set -euo pipefail
cd "$(dirname "$0")"

# Whether the desktop the programs will use can be reached, as the programs themselves ask.
x11_reachable() {
  [ -n "${DISPLAY:-}" ] || return 1
  local host=${DISPLAY%%:*} number=${DISPLAY#*:}
  number=${number%%.*}
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ] && return 0
  else
    timeout 2 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null && return 0
  fi
  # A server reached another way (an abstract socket only): ask it, where a client is at hand.
  if command -v xdpyinfo >/dev/null; then timeout 5 xdpyinfo >/dev/null 2>&1 && return 0; fi
  if command -v xdotool >/dev/null; then timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; fi
  return 1
}
wayland_reachable() {
  local name=${WAYLAND_DISPLAY:-wayland-0}
  [ "${name:0:1}" = / ] || { [ -n "${XDG_RUNTIME_DIR:-}" ] || return 1; name="$XDG_RUNTIME_DIR/$name"; }
  [ -S "$name" ]
}
desktop_reachable() {
  local platform
  [ -n "${QT_QPA_PLATFORM:-}" ] || { x11_reachable || wayland_reachable; return; }
  IFS=';' read -ra platforms <<<"$QT_QPA_PLATFORM"
  for platform in "${platforms[@]}"; do
    case "${platform%%:*}" in
      xcb) x11_reachable && return 0 ;;
      wayland*) wayland_reachable && return 0 ;;
      "") ;;
      *) return 0 ;;
    esac
  done
  return 1
}
if ! desktop_reachable; then
  echo "Tollo needs a graphical desktop (an X11 or Wayland display), and none was found." >&2
  exit 1
fi

scripts/install-packages.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-run -j"$(nproc)" --target TolloS Tollo

# Moves a program's window, once it shows, to its own place (X11 only, where xdotool is).
place() {
  local pid=$1 title=$2 x=$3 y=$4 window
  [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null || return 0
  window=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | head -n1) || return 0
  [ -n "$window" ] && xdotool windowmove "$window" "$x" "$y" 2>/dev/null || true
}

started=()
build-run/server/TolloS "$@" &
started+=($!)
place "$!" "Vallemo - Server 2010" 20 40 &
sleep 1
build-run/client/Tollo "$@" &
started+=($!)
place "$!" "Vallemo 2010" 640 40 &

cat <<'TEXT'
The server and a client are starting. A first chat in three steps:
  1. In the server's window: File => Set password..., and enter a password.
  2. In the client: File => Options..., enter a user name and the same password.
  3. In the client: Log In!
TEXT
wait "${started[@]}"
