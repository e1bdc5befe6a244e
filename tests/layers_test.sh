#!/usr/bin/env bash
# Layers only point down: no folder includes from a layer above it.
# layers_test.sh SOURCE-DIR
set -euo pipefail
cd "$1"
widgets='platform/(Application|Canvas|Form|Image|ScrollBar|SoundService|StatusBar|UserInterface)\.h'
failed=0
forbid() {
    local dir=$1 pattern=$2 hits
    [[ -d $dir ]] || { echo "no folder $dir/ to check"; failed=1; return; }
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "$dir" || true)
    if [[ -n $hits ]]; then
        echo "$dir/ includes from above it:"
        echo "$hits"
        failed=1
    fi
}
forbid platform 'wave/|preview/|instrument/|app/|cli/'
forbid dsp "wave/|preview/|instrument/|app/|cli/|$widgets"
forbid wave "preview/|instrument/|app/|cli/|$widgets"
forbid instrument 'preview/|app/|cli/|platform/'
forbid preview 'instrument/|app/|cli/'
forbid cli 'app/'
[[ $failed -eq 0 ]] && echo "every include points down"
exit $failed
