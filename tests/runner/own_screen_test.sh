#!/usr/bin/env bash
# The screen runner: the program gets a screen of its own that answers, the
# server is gone once the program ends, and the program's exit status, or the
# signal that ended it, is the runner's.
#   own_screen_test.sh RUNNER
set -uo pipefail
runner=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v Xvfb >/dev/null || [[ -z "${DISPLAY:-}" ]]; then
  echo "no Xvfb or no DISPLAY: nothing to try"
  exit 0
fi

seen=$("$runner" sh -c 'echo "$DISPLAY"; xdotool getdisplaygeometry')
inner=$(sed -n 1p <<<"$seen")
[[ "$inner" =~ ^:[0-9]+$ && "$inner" != "$DISPLAY" ]] || fail "the program ran on '$inner', not a screen of its own beside $DISPLAY"
[[ "$(sed -n 2p <<<"$seen")" == "1280 800" ]] || fail "the program's screen did not answer: $seen"
number=${inner#:}
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$number ]] || break; sleep 0.1; done
[[ ! -e /tmp/.X11-unix/X$number ]] || fail "the server of $inner outlived the program"

"$runner" sh -c 'exit 3'
status=$?
[[ $status == 3 ]] || fail "exit 3 came back as $status"

"$runner" sh -c 'kill -TERM $$'
status=$?
[[ $status == 143 ]] || fail "a program ended by SIGTERM came back as $status"

outer=$(env -u DISPLAY "$runner" sh -c 'echo "${DISPLAY:-none}"')
[[ "$outer" == none ]] || fail "without a display the program was given $outer"

"$runner" /nonexistent/program 2>/dev/null
status=$?
[[ $status == 127 ]] || fail "a program that is not there came back as $status"

[[ $failures == 0 ]] && echo "the runner holds"
exit $((failures > 0))
