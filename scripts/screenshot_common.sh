# Sourced by the screenshot scripts after they set `root`: the output folder
# `out`, a scratch folder `work`, a Wine session, the capture loop below, and
# at exit the end of the child process `child` (if any), the session and the
# scratch folder.
out="$root/build/screenshots"
mkdir -p "$out"
dpkg-query -W -f='${Status}' fonts-wqy-microhei 2>/dev/null | grep -q "ok installed" ||
  echo "note: fonts-wqy-microhei is missing, Chinese, Japanese and Korean text will show as boxes" >&2

source "$root/scripts/wine_session.sh"
work=$(mktemp -d)
child=
screenshot_cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null || true
  wine_session_stop
  rm -rf "$work"
}
trap screenshot_cleanup EXIT
wine_session_start

# Waits up to 10 s for a visible window that `xdotool search --onlyvisible`
# finds with the given conditions (with --titled first, only one with a
# caption); prints the id of the last one listed.
find_window() {  # [--titled] xdotool search conditions...
  local titled= window candidate
  [ "$1" = --titled ] && { titled=1; shift; }
  for _ in $(seq 200); do
    window=
    for candidate in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
      [ -z "$titled" ] || [ -n "$(xdotool getwindowname "$candidate" 2>/dev/null)" ] && window=$candidate
    done
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.05
  done
  return 1
}

# Gives the window time to paint, then writes it as a PNG file.
capture() {  # window, seconds to wait, file
  sleep "$2"
  import -display "$DISPLAY" -window "$1" "$3"
  echo "wrote $3"
}

# Starts a Windows program of the scratch folder in the background as `child`.
start_child() {  # locale (e.g. de_DE.UTF-8), program, arguments...
  local locale=$1; shift
  (cd "$work" && exec env LC_ALL="$locale" wine "$@" >/dev/null 2>&1 </dev/null) &
  child=$!
}

stop_child() {
  kill "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  child=
}
