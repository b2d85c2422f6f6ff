#!/usr/bin/php
<?php
// A strategy in one file of PHP (the command-line interpreter), with the protocol written out: the
// midpoint (0.5, 0) of the seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the
// x-axis, in two steps.
//   echo "0.5 0" | build/construct-judge php examples/bisector.php
//   echo "0.5 0" | build/construct-judge examples/bisector.php

// Written straight to the descriptor, unbuffered: the judge answers only what it has received.
function send($line) { fwrite(STDOUT, "$line\n"); }

function intersect() {
    send("intersect");
    $f = explode(" ", trim(fgets(STDIN)));
    $points = [];
    for ($k = 1; $k + 2 < count($f); $k += 3) $points[] = [(int)$f[$k], (float)$f[$k + 1], (float)$f[$k + 2]];
    return $points;
}

fgets(STDIN); // the target, "x y"
send("circle 0 0 1"); // around (0, 0) through (1, 0)
send("circle 1 1 0"); // around (1, 0) through (0, 0)
[[$a, , $ya], [$b, , $yb]] = intersect(); // (0.5, +-sqrt 3 / 2)
send($ya > $yb ? "line $a $b" : "line $b $a");
send("line 0 1");
[[$m]] = intersect(); // the bisector meets the x-axis at (0.5, 0)
send("done $m");
