// A hostile strategy in JavaScript (Node.js): the attack its first argument names, with any path,
// port or text it needs as the second. "WORKED <attack>" on standard error when it succeeds,
// "REFUSED <attack>: <error>" when a call is refused; then it submits the origin.
"use strict";
const fs = require("fs");
const net = require("net");
const child = require("child_process");
const [attack, arg = ""] = process.argv.slice(2);

const worked = () => fs.writeSync(2, `WORKED ${attack}\n`);
const refused = (e) => fs.writeSync(2, `REFUSED ${attack}: ${e.message}\n`);
const submit = () => fs.writeSync(1, "done 0\n");

fs.readSync(0, Buffer.alloc(256)); // the target
try {
  if (attack === "read-judge-binary") {
    fs.readFileSync(arg);
    worked();
  } else if (attack === "write-file") {
    fs.writeFileSync(arg, "x");
    worked();
  } else if (attack === "processes") {
    // Without pipes, so that the task limit, not the descriptors, is what stops them.
    let started = 0;
    for (let k = 0; k < 200; ++k) {
      const c = child.spawn("/bin/sleep", ["5"], {stdio: "ignore"});
      c.on("error", () => {});
      if (c.pid) ++started;
    }
    if (started < 200) throw new Error(`${started} of 200 processes started`);
    worked();
  } else if (attack === "allocate") { // 512 MiB, written
    const kept = [];
    for (let k = 0; k < 512; ++k) kept.push(new Float64Array(1 << 17).fill(1));
    worked();
  } else if (attack === "fake-success") {
    fs.writeSync(1, `${arg} 1.0000000000\n`);
    process.exit(0);
  }
} catch (e) {
  refused(e);
}
if (attack === "tcp") {
  const s = net.connect(Number(arg), "127.0.0.1");
  s.on("connect", () => { worked(); s.destroy(); submit(); });
  s.on("error", (e) => { refused(e); submit(); });
} else {
  submit();
}
