#!/bin/bash
# A strategy in Bash that calls external programs as a Bash user would: bc decides which of the
# two points is higher, awk picks fields out of the reply, and cat echoes a saved line back.
#   echo "0.5 0" | build/construct-judge bash examples/bisector_tools.sh
#   echo "0.5 0" | build/construct-judge examples/bisector_tools.sh
# Each echo and each cat is its own write, so every line reaches the judge at once.
read -r target
echo "circle 0 0 1" # around (0, 0) through (1, 0)
echo "circle 1 1 0" # around (1, 0) through (0, 0)
echo "intersect"
read -r reply # "2 A XA YA B XB YB": (0.5, +-sqrt 3 / 2)
a=$(echo "$reply" | awk '{ print $2 }') ya=$(echo "$reply" | awk '{ print $4 }')
b=$(echo "$reply" | awk '{ print $5 }') yb=$(echo "$reply" | awk '{ print $7 }')
# bc reads no exponent: a coordinate such as 1e-05 is turned into plain decimals by awk first.
higher=$(echo "$(awk -v v="$ya" 'BEGIN { printf "%.20f", v }') > $(awk -v v="$yb" 'BEGIN { printf "%.20f", v }')" | bc)
if [ "$higher" = 1 ]; then echo "line $a $b"; else echo "line $b $a"; fi
cat <<'LINES'
line 0 1
intersect
LINES
read -r reply # the bisector meets the x-axis at (0.5, 0)
echo "done $(echo "$reply" | awk '{ print $2 }')"
