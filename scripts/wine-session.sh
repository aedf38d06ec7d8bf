#!/usr/bin/env bash
# Wine for VekDns: the environment, a prefix made once per build tree and reused,
# a display, and a running Wine server and desktop.
# Source it and call the functions: scripts/test.sh, run.sh and bench.sh do, and
# so does the build tree's wine-run before every Windows test.

vek_wine_env() {  # PREFIX
  export WINEPREFIX="$1"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts
}

# The one way Wine is started here. Wine's own buttons read Sí, No, Aceptar,
# Cancelar, as on a Spanish Windows. Set for Wine alone. Wine also decodes Unix
# file names by this glibc locale, which scripts/setup.sh generates: without it,
# a name outside ASCII cannot be used. An array, so that wine-run can exec it.
VEK_WINE=(env LC_ALL=es_ES.UTF-8 wine)
vek_wine() {
  "${VEK_WINE[@]}" "$@"
}

# The fonts that Wine draws its own parts with and that the prefix lacks:
# Marlett, the caption buttons' glyphs (without it the title bar shows "0 1 r").
# Debian's fonts-wine has it in Wine's font folder, which this Wine does not
# read; every prefix gets a copy in its C:\windows\Fonts, where Wine finds
# the fonts of a Windows installation. Run for a prefix made before this too.
vek_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  for font in marlett.ttf; do
    # Whole or not at all: tests started together may all get here.
    [ -f "$fonts/$font" ] || { mkdir -p "$fonts" && cp "/usr/share/wine/fonts/$font" "$fonts/.$font.$$" &&
      mv -f "$fonts/.$font.$$" "$fonts/$font"; }
  done
}

# Makes the prefix once, with the screen density VEKDNS_WINE_DPI (96 unless
# set). Wine processes started here get no inherited output: a long-lived one
# holding a caller's pipe would keep that caller waiting.
vek_ensure_prefix() {
  [ -f "$WINEPREFIX/.vekdns-ready" ] && { vek_prefix_fonts; return 0; }
  local dpi=${VEKDNS_WINE_DPI:-96}
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vekdns-ready" ]; then
      rm -rf "$WINEPREFIX"
      setsid wineboot -i </dev/null >/dev/null 2>&1
      # One virtual desktop for every program: windows get frames and keyboard
      # focus without a window manager, and tests can find them all.
      setsid "${VEK_WINE[@]}" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
      setsid "${VEK_WINE[@]}" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f </dev/null >/dev/null 2>&1
      if [ "$dpi" != 96 ]; then
        setsid "${VEK_WINE[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
      fi
      setsid wineserver -w </dev/null >/dev/null 2>&1
      vek_prefix_fonts
      touch "$WINEPREFIX/.vekdns-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Uses the current display, or starts a virtual one (Xvfb) and exports it.
vek_ensure_display() {
  VEK_STARTED_DISPLAY=  # only a display started here is ours to end
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && { VEK_STARTED_DISPLAY=":$n"; export VEK_STARTED_DISPLAY; return 0; }
    sleep 0.1
  done
  echo "wine-session: no se pudo iniciar la pantalla virtual :$n" >&2
  return 1
}

# Ends the virtual display that vek_ensure_display started, if it started one,
# by the process id in its lock file: other people's displays stay.
vek_stop_display() {
  local display=${VEK_STARTED_DISPLAY:-}
  [ -n "$display" ] || return 0
  local lock=/tmp/.X${display#:}-lock
  if [ -f "$lock" ]; then kill "$(tr -d ' ' <"$lock")" 2>/dev/null || true; fi
}

# Starts a persistent Wine server and the desktop before anything captures output.
# A server left from an earlier session may hold a desktop on another display:
# it is ended first, so that the desktop is made on this one.
vek_start_wine() {
  vek_stop_wine
  vek_start_wine_beside
}

# A server and desktop for this prefix, leaving other prefixes' servers alone
# (a second prefix beside the session's own one, for instance).
vek_start_wine_beside() {
  setsid wineserver -p </dev/null >/dev/null 2>&1 || true  # already running is fine
  setsid "${VEK_WINE[@]}" explorer /desktop=Default,1024x768 </dev/null >/dev/null 2>&1 &
  sleep 1
}

vek_stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}

# A script's whole session: PREFIX made if need be, a display, a Wine server and
# desktop. When the script ends, however it ends, the servers of PREFIX and of
# every other prefix named (one a test makes for itself, say) end, and so does
# the display if it was started here.
vek_open_session() {  # PREFIX [OTHER_PREFIX...]
  VEK_SESSION_PREFIXES=("$@")
  vek_wine_env "$1"
  vek_ensure_prefix
  vek_ensure_display
  trap vek_close_session EXIT
  vek_start_wine
}

vek_close_session() {
  local prefix
  for prefix in "${VEK_SESSION_PREFIXES[@]}"; do
    WINEPREFIX=$prefix vek_stop_wine
  done
  vek_stop_display
}
