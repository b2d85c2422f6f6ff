#!/usr/bin/env node
// A strategy in one file of JavaScript (Node.js), with the protocol written out: the midpoint
// (0.5, 0) of the seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis.
//   echo "0.5 0" | build/construct-judge node examples/bisector.js
//   echo "0.5 0" | build/construct-judge examples/bisector.js
"use strict";
const fs = require("fs");

let pending = Buffer.alloc(0);
// One line of standard input, read synchronously: the judge answers each intersect in order.
function readLine() {
  for (;;) {
    const end = pending.indexOf(10);
    if (end >= 0) {
      const line = pending.subarray(0, end).toString();
      pending = pending.subarray(end + 1);
      return line;
    }
    const chunk = Buffer.alloc(4096);
    const n = fs.readSync(0, chunk, 0, chunk.length, null);
    if (n === 0) process.exit(1);
    pending = Buffer.concat([pending, chunk.subarray(0, n)]);
  }
}
// Written at once, unbuffered: the judge answers only what it has received.
const send = (line) => fs.writeSync(1, line + "\n");
function intersect() {
  send("intersect");
  const f = readLine().split(" ");
  const points = [];
  for (let k = 1; k < f.length; k += 3) points.push([Number(f[k]), Number(f[k + 1]), Number(f[k + 2])]);
  return points;
}

readLine(); // the target, "x y"
send("circle 0 0 1"); // around (0, 0) through (1, 0)
send("circle 1 1 0"); // around (1, 0) through (0, 0)
const [[a, , ya], [b, , yb]] = intersect(); // (0.5, +-sqrt 3 / 2)
send(ya > yb ? `line ${a} ${b}` : `line ${b} ${a}`);
send("line 0 1");
const [[m]] = intersect(); // the bisector meets the x-axis at (0.5, 0)
send(`done ${m}`);
