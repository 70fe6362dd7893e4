# Sourced by the screenshot scripts after they set `root`: the output folder
# `out`, a scratch folder `work`, a Wine session, and at exit the end of the
# child process `child` (if any), the session and the scratch folder.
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
