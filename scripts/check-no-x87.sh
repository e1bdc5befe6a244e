#!/usr/bin/env bash
# Fails when any of the given object files or archives holds an x87
# floating-point instruction: the portable extended arithmetic must not fall
# back to the x87 (an 80-bit long double) anywhere.
set -euo pipefail
found=0
for f in "$@"; do
  hits=$(objdump -d --no-show-raw-insn "$f" |
         grep -E '^\s+[0-9a-f]+:\s+f(ld|ild|bld|st|ist|bstp|add|sub|mul|div|sqrt|xch|chs|abs|com|ucom|rndint|prem|scale|yl2x|sin|cos|ptan|patan|2xm1|xtract|ldz|ld1|ldpi|ldl2|ldlg|ldln)[a-z]*\b' || true)
  if [[ -n "$hits" ]]; then
    echo "x87 instructions in $f:"
    echo "$hits" | head -n 5
    found=1
  fi
done
exit $found
