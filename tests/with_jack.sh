#!/usr/bin/env bash
# with_jack.sh [-p FRAMES] COMMAND...: runs COMMAND with a JACK server of its
# own on the dummy driver (no sound device), named for this run, at a period
# of FRAMES (256 unless given), and stops it after.
set -euo pipefail
period=256
if [ "${1:-}" = -p ]; then
    period=$2
    shift 2
fi
name=morlix-test-$$
export JACK_DEFAULT_SERVER=$name JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$name" -d dummy -r 44100 -p "$period" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
jack_wait -s "$name" -w -t 10 >/dev/null 2>&1
"$@"
