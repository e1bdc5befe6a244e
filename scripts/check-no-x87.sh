#!/usr/bin/env bash
# check-no-x87.sh [--ours SOURCE-DIR] FILE...
# Fails when any given object file, archive or program holds an x87
# floating-point instruction: the portable extended arithmetic must not fall
# back to the x87 (an 80-bit long double) anywhere. With --ours, only code
# whose debug information places it in a source file under SOURCE-DIR counts
# (a library's header code, such as strtold's caller in CLI11, is not ours;
# nor is code generated into a build tree under it, wherever the checkout lies).
set -euo pipefail
ours=""
if [[ "${1:-}" == "--ours" ]]; then ours="$2"; shift 2; fi
x87='^[[:space:]]+[0-9a-f]+:[[:space:]]+f(ld|ild|bld|st|ist|bstp|add|sub|mul|div|sqrt|xch|chs|abs|com|ucom|rndint|prem|scale|yl2x|sin|cos|ptan|patan|2xm1|xtract|ldz|ld1|ldpi|ldl2|ldlg|ldln)[a-z]*([[:space:]]|$)'
found=0
for f in "$@"; do
  if [[ -z "$ours" ]]; then
    hits=$(objdump -d --no-show-raw-insn "$f" | grep -E "$x87" || true)
  else
    # objdump -l names the source line before each run of instructions.
    hits=$(objdump -d -l --no-show-raw-insn "$f" |
           awk -v root="$ours/" -v pat="$x87" '
             /^\/[^ ]*:[0-9]+/ { src = $1 }
             $0 ~ pat && index(src, root) == 1 && substr(src, length(root) + 1) !~ /^build/ { print src ": " $0 }' || true)
  fi
  if [[ -n "$hits" ]]; then
    echo "x87 instructions in $f:"
    echo "$hits" | head -n 5
    found=1
  fi
done
exit $found
