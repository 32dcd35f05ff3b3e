# Shared by tools/record-terminal-keys and tools/check-terminal-exits:
# real terminal emulators under a virtual X display of their own, each with
# its Debian defaults, a fresh HOME and no window manager, sent real key
# events with xdotool. Sourced; the caller sets `work` (a scratch folder)
# and `title` (the window title to find), and traps cleanup_terminal.

all_terminals=(xterm urxvt st pterm screen tmux kitty alacritty xfce4-terminal konsole mlterm)
pids=()

start_display() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
}

# Runs COMMAND... in terminal NAME (exec: call it in a background subshell).
# screen and tmux run inside xterm.
start_terminal() {
  local name=$1
  shift
  local in_xterm=(xterm -T "$title" -geometry 80x25 -e)
  case $name in
    xterm) exec "${in_xterm[@]}" "$@" ;;
    urxvt) exec urxvt -title "$title" -geometry 80x25 -e "$@" ;;
    st) exec stterm -t "$title" -g 80x25 -e "$@" ;;
    mlterm) exec mlterm --title "$title" -g 80x25 -e "$@" ;;
    pterm) exec pterm -title "$title" -geometry 80x25 -e "$@" ;;
    kitty) LIBGL_ALWAYS_SOFTWARE=1 exec kitty --config NONE --title "$title" "$@" ;;
    alacritty) LIBGL_ALWAYS_SOFTWARE=1 exec alacritty --config-file /dev/null --title "$title" -e "$@" ;;
    xfce4-terminal) exec xfce4-terminal --disable-server --title "$title" --geometry 80x25 -x "$@" ;;
    konsole) exec konsole --separate --nofork -e "$@" ;;
    screen) SCREENDIR=$work/screen exec "${in_xterm[@]}" screen -S xterms "$@" ;;
    tmux) TMUX_TMPDIR=$work exec "${in_xterm[@]}" tmux -f /dev/null -L xterms new-session "$@" ;;
    *) echo "unknown terminal $name" >&2; return 2 ;;
  esac
}

# Starts the display and NAME running COMMAND...; sets `window` once the
# file READY is there (the command writes it when it is ready). Not in a
# subshell: the display and the processes are the caller's.
open_terminal() {
  local ready=$1 name=$2
  shift 2
  rm -f "$ready"
  start_display
  HOME=$work/home XDG_RUNTIME_DIR=$work/run start_terminal "$name" "$@" >"$work/$name.out" 2>&1 &
  pids+=($!)
  window=""
  for _ in $(seq 100); do
    # By its title; konsole names its window after the command instead, but
    # on a display of its own any window shown is the terminal's.
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1 || true)
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1 || true)
    if [ -n "$window" ] && [ -s "$ready" ]; then
      xdotool windowfocus --sync "$window"
      sleep 0.5
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Ends this terminal's processes and display before the next one. screen
# keeps its session when its terminal goes, tmux its server.
cleanup_terminal() {
  SCREENDIR=$work/screen screen -S xterms -X quit >/dev/null 2>&1 || true
  TMUX_TMPDIR=$work tmux -L xterms kill-server >/dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  rm -f "$work/display"
}

make_work_folders() {
  mkdir -p "$work/home" "$work/run" "$work/screen"
  chmod 700 "$work/run" "$work/screen"
}
