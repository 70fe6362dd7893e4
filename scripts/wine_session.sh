# Sourced by the scripts that run Windows programs: a private Wine prefix
# under the build folder, a headless X display and a persistent wineserver.
# wine_session_start / wine_session_stop end only what they started.

: "${BUILD_ROOT:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="$BUILD_ROOT/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
: "${SFX_DISPLAY:=:77}"
export DISPLAY="$SFX_DISPLAY"

wine_session_start() {
  mkdir -p "$BUILD_ROOT/logs"
  local logs="$BUILD_ROOT/logs"
  if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
    SFX_XVFB_PID=$!
    for _ in $(seq 50); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$logs/wineboot.log" 2>&1 </dev/null
    # wineboot leaves its own server running for a few seconds. A persistent
    # server started now would find it and quit, and the boot server would
    # then shut down under the first tests ("recvmsg: Connection reset by
    # peer", or a program that never starts): wait for it to end first.
    wineserver -w
  fi
  # Detaches itself once it listens, so every later start finds it.
  wineserver -p >"$logs/wineserver.log" 2>&1 </dev/null || true
  SFX_WINESERVER_STARTED=1
  # Without a window manager Wine waits for one each time a managed window is
  # hidden or destroyed; unmanaged windows skip that and draw their own
  # captions, which the screenshots want anyway.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null || true
}

wine_session_stop() {
  if [ -n "${SFX_WINESERVER_STARTED:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    SFX_WINESERVER_STARTED=
  fi
  if [ -n "${SFX_XVFB_PID:-}" ]; then
    kill "$SFX_XVFB_PID" 2>/dev/null || true
    wait "$SFX_XVFB_PID" 2>/dev/null || true
    SFX_XVFB_PID=
  fi
}
