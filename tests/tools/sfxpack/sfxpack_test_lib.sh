# Helpers of the sfxpack command-line tests; the caller sets tool, runner,
# work, passed and failed.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/win_path.sh"  # win PATH
winpath() { if [ -n "$runner" ]; then win "$1"; else printf '%s' "$1"; fi; }
# Under a loaded Wine a program very rarely fails to start at all (an error
# code, no output): that case is run once more, and said so.
run() {
  local code
  $runner "$tool" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null; code=$?
  if [ -n "$runner" ] && [ $code -ne 0 ] && [ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ]; then
    echo "note: $runner ended with $code before sfxpack printed anything; running it once more"
    $runner "$tool" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null; code=$?
  fi
  echo $code >"$work/code"
}
check() {  # description, expected exit code, [text expected in stdout+stderr]
  local code; code=$(cat "$work/code")
  if [ "$code" = "$2" ] && { [ -z "${3:-}" ] || grep -qF -- "$3" "$work/stdout" "$work/stderr"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1 (exit $code, expected $2${3:+, text '$3'})"; cat "$work/stdout" "$work/stderr"
  fi
}
