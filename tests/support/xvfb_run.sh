#!/bin/sh
# Runs a command under an X server of its own and exits with the command's
# status. Xvfb picks a free display itself (-displayfd), so programs run side
# by side never race for one, and nothing of an authority file is made or
# removed; the server listens on its local socket only. It has no GLX: the
# programs run under it draw without OpenGL, and neither the server nor a
# client then loads and sets up a software OpenGL renderer at each start.
# It is not reset when its last client goes (-noreset): a reset builds the
# screen again and compiles the keymap anew, with xkbcomp, and the scripts'
# short-lived clients (xdotool, a screen read) would pay that each time one
# ends with no other connected.
#
#   xvfb_run.sh COMMAND [ARG...]
#
# Exits with 97 when the server does not start within a minute; its log is
# then written to standard error.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/pk-xvfb-XXXXXX") || exit 97
# The server writes its display's number into a pipe once it takes
# connections; the read ends with that line, or with the pipe's end when the
# server ends first, or after a minute.
mkfifo "$dir/display" || { rm -rf "$dir"; exit 97; }
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -extension GLX -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
display=$(timeout 60 head -n 1 "$dir/display")
if [ -z "$display" ]; then
  echo "xvfb_run.sh: Xvfb did not start" >&2
  cat "$dir/log" >&2
  kill $server 2>/dev/null
  rm -rf "$dir"
  exit 97
fi
DISPLAY=:$display
export DISPLAY
XAUTHORITY=/dev/null
export XAUTHORITY
"$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir" 2>/dev/null
exit $status
