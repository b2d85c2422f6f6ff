#!/bin/bash
# A strategy in one file of Bash, with the protocol written out: the midpoint (0.5, 0) of the
# seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
# Each echo is one write, so every line reaches the judge at once.
#   echo "0.5 0" | build/construct-judge bash examples/bisector.sh
#   echo "0.5 0" | build/construct-judge examples/bisector.sh
read -r target
echo "circle 0 0 1" # around (0, 0) through (1, 0)
echo "circle 1 1 0" # around (1, 0) through (0, 0)
echo "intersect"
read -r count a xa ya b xb yb # (0.5, +-sqrt 3 / 2)
# Which of the two lies higher: the sign of ya, without arithmetic on reals.
if [ "${ya#-}" = "$ya" ]; then echo "line $a $b"; else echo "line $b $a"; fi
echo "line 0 1"
echo "intersect"
read -r count m xm ym # the bisector meets the x-axis at (0.5, 0)
echo "done $m"
