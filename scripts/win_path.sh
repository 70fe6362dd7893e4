# Sourced by the scripts that hand host paths to Windows programs.
# win PATH prints the Windows form of a host path. winepath is a Wine program
# itself and, like any, very rarely fails to start on a busy machine (it then
# prints nothing, and the caller would pass an empty argument on): it is
# tried three times, and a failure is said.
win() {
  local path attempt
  for attempt in 1 2 3; do
    path=$(winepath -w "$1" 2>/dev/null </dev/null) && [ -n "$path" ] && { printf '%s\n' "$path"; return 0; }
  done
  echo "winepath gave no Windows path for $1" >&2
  return 1
}
