// The page of tools/view in a real browser (Debian's chromium, driven by playwright-core): for a
// construction in the domain, a large one, a missed one and one with a step that found nothing,
// the objects and points drawn at the first, a middle and the last step match the trace, the keys,
// buttons, slider and step list move to the expected step, zooming keeps the strokes' width, no
// console error and no network request happen, and the last step's screenshot is not blank; a
// trace cut by the judge's cap says so in the header. Every target of the files given is loaded
// too, with the lighter checks.
//   node view_test.js OUTDIR CONSTRUCT-VIEW NAME=TRACE-PROGRAM... CASE... FILE...
// where a CASE is NAME:PROGRAM:X:Y and a FILE is PROGRAM@PATH (one target "x y" a line).
"use strict";
const { chromium } = require("playwright-core");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const [outDir, viewProgram, ...rest] = process.argv.slice(2);
const programs = {}, cases = [], files = [];
for (const a of rest) {
  if (a.includes("=")) programs[a.split("=")[0]] = a.slice(a.indexOf("=") + 1);
  else if (a.includes("@")) files.push(a.split("@"));
  else cases.push(a.split(":"));
}
let failures = 0;
function check(ok, what) {
  if (!ok) { ++failures; console.log("FAILED: " + what); }
}
const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// The trace's records as the page must show them.
function readTrace(text) {
  const t = { points: [], steps: [], verdict: null };
  for (const line of text.split("\n")) {
    const f = line.trim().split(/\s+/);
    if (f[0] === "seed") t.points.push({ index: Number(f[1]), step: 0 });
    if (f[0] === "intersect") {
      const s = { step: Number(f[1]), result: f[2], window: [], found: [] };
      for (let k = 3; k < f.length;) {
        if (f[k] === "line") { s.window.push("line " + f[k + 1] + " " + f[k + 2]); k += 3; }
        else if (f[k] === "circle") { s.window.push("circle " + f[k + 1] + " " + f[k + 2] + " " + f[k + 3]); k += 4; }
        else if (f[k] === "point") { s.found.push(Number(f[k + 1])); t.points.push({ index: Number(f[k + 1]), step: s.step }); k += 4; }
        else break;
      }
      t.steps.push(s);
    }
    if (f[0] === "verdict") t.verdict = { index: Number(f[1]), kind: f[7] };
  }
  return t;
}

// What step k shows: each object of the steps up to k once, and the points found up to k.
function expected(t, k) {
  const objects = new Set();
  t.steps.slice(0, k).forEach((s) => s.window.forEach((o) => objects.add(o)));
  const points = t.points.filter((p) => p.step <= k).map((p) => p.index);
  const current = k >= 1 ? t.steps[k - 1].window.slice().sort() : [];
  const fresh = k >= 1 ? t.steps[k - 1].found.slice().sort((a, b) => a - b) : [];
  return { objects: [...objects].sort(), points: points.sort((a, b) => a - b), current: current, fresh: fresh };
}

async function drawn(page) {
  return page.evaluate(() => {
    const keys = (sel) => [...document.querySelectorAll(sel)].map((e) => e.dataset.key).sort();
    const indices = (sel) => [...document.querySelectorAll(sel)].map((e) => Number(e.dataset.index)).sort((a, b) => a - b);
    return {
      step: window.constructView.step(),
      objects: keys("#objects path"),
      current: [...new Set(keys("#objects path.current"))].sort(),
      points: indices("#points circle"),
      fresh: indices("#points circle.new"),
    };
  });
}

// The page of the program's construction of (x, y), loaded, with what it must show at a step,
// and the problems it had: console errors and warnings, page errors, requests.
async function load(browser, name, program, x, y, reuse) {
  // The traced program writes its construction to standard error.
  const trace = spawnSync(programs[program], [], { input: x + " " + y + "\n" }).stderr.toString();
  const t = readTrace(trace);
  const file = path.join(outDir, "view-" + name + ".html");
  fs.writeFileSync(file, execFileSync(viewProgram, [], { input: trace }));
  const page = reuse || (await browser.newPage({ viewport: { width: 1400, height: 800 } }));
  const problems = [];
  page.removeAllListeners();
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(m.text()); });
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("request", (r) => { if (r.url() !== "file://" + file) problems.push("request " + r.url()); });
  await page.goto("file://" + file);
  const at = async (k, how) => {
    const d = await drawn(page), e = expected(t, k);
    check(d.step === k, name + ": " + how + " goes to step " + k + ", not " + d.step);
    check(same(d.objects, e.objects), name + ": the objects of step " + k);
    check(same(d.points, e.points), name + ": the points of step " + k);
    check(same(d.current, e.current), name + ": the objects that stand out at step " + k);
    check(same(d.fresh, e.fresh), name + ": the new points of step " + k);
  };
  const error = Number((trace.match(/^verdict \S+ \S+ \S+ (\S+)/m) || [])[1]);
  return { t, page, problems, at, error };
}

// Near the target the submitted point lies where its error puts it, at any magnitude.
async function checkPlacement(name, page, error) {
  await page.evaluate(() => document.getElementById("fitTarget").click());
  const placed = await page.evaluate(() => {
    const s = document.querySelector("#points circle.submitted"), t = document.querySelector("#tolerance");
    if (!s || !t) return null;
    const d = Math.hypot(s.cx.baseVal.value - t.cx.baseVal.value, s.cy.baseVal.value - t.cy.baseVal.value);
    return { pixels: d, tolerance: t.r.baseVal.value, scale: window.constructView.view.scale };
  });
  if (placed && Number.isFinite(error))
    check(Math.abs(placed.pixels - error * placed.scale) < 1.5, name + ": the submitted point lies " + error + " from the target on screen too (" + placed.pixels / placed.scale + ")");
}

// A target of a file: the first and the last step, the header and the placement.
async function lightCase(browser, name, program, x, y, reuse) {
  const { t, page, problems, at, error } = await load(browser, name, program, x, y, reuse);
  await at(t.steps.length, "the page");
  await page.evaluate(() => window.constructView.go(0));
  await at(0, "go(0)");
  const header = await page.textContent("header");
  check(header.includes(t.verdict && t.verdict.kind === "accepted" ? "accepted, score" : "not accepted") ||
        header.includes("lies"), name + ": the header's verdict: " + header);
  await page.evaluate(() => window.constructView.go(window.constructView.last));
  await checkPlacement(name, page, error);
  check(problems.length === 0, name + ": no console error and no request: " + problems.join("; "));
}

async function testCase(browser, name, program, x, y) {
  const { t, page, problems, at, error } = await load(browser, name, program, x, y);
  const last = t.steps.length, middle = Math.floor(last / 2);
  check(last > 0, name + ": a construction with steps");
  await at(last, "the page");
  await page.keyboard.press("Home");
  await at(0, "Home");
  await page.keyboard.press("ArrowRight");
  await at(Math.min(1, last), "the right arrow");
  await page.click("#next");
  await at(Math.min(2, last), "the next button");
  await page.click("#prev");
  await at(Math.min(1, last), "the previous button");
  await page.keyboard.press("End");
  await at(last, "End");
  await page.keyboard.press("ArrowLeft");
  await at(last - 1, "the left arrow");
  await page.fill("#slider", String(middle));
  await at(middle, "the slider");
  await page.click('#steps li[data-step="' + last + '"]');
  await at(last, "a click on the step list");
  await page.click("#first");
  await page.click("#last");
  await at(last, "the last button");
  // The current step stays in view in the list.
  const inView = await page.evaluate(() => {
    const li = document.querySelector("#steps li.current").getBoundingClientRect();
    const side = document.getElementById("side").getBoundingClientRect();
    return li.top >= side.top - 1 && li.bottom <= side.bottom + 1;
  });
  check(inView, name + ": the current step is in view in the list");

  // Steps that found nothing carry a mark.
  const marks = await page.evaluate(() => [...document.querySelectorAll("#steps li.nothing")].map((li) => Number(li.dataset.step)));
  const empty = t.steps.filter((s) => s.result === "0" || s.result === "-1").map((s) => s.step);
  check(same(marks, empty), name + ": the steps marked as finding nothing");

  // The header: the verdict, and how far a missed point lies.
  const header = await page.textContent("header");
  check(header.includes(t.verdict.kind === "accepted" ? "accepted, score" : "lies"), name + ": the header's verdict: " + header);

  // Zoom around the centre: the view's scale grows, the strokes keep their width.
  const stroke = () => page.evaluate(() => {
    const e = document.querySelector("#objects path");
    return e ? getComputedStyle(e).strokeWidth : "none";
  });
  const before = await stroke(), scale = await page.evaluate(() => window.constructView.view.scale);
  await page.mouse.move(500, 400);
  for (let k = 0; k < 5; ++k) await page.mouse.wheel(0, -300);
  const after = await stroke(), zoomed = await page.evaluate(() => window.constructView.view.scale);
  check(zoomed > scale * 4, name + ": the wheel zooms in (" + scale + " to " + zoomed + ")");
  check(before === after && before !== "none", name + ": strokes keep their width (" + before + ", " + after + ")");

  await checkPlacement(name, page, error);

  // The last step, fitted, is not blank.
  await page.click("#fitAll");
  const shot = await page.screenshot({ path: path.join(outDir, "view-" + name + ".png") });
  const ink = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, Math.min(c.height, 800)).data;
    let n = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] < 200 || px[i + 1] < 200 || px[i + 2] < 200) ++n;
    return n;
  }, shot.toString("base64"));
  check(ink > 2000, name + ": the screenshot shows the construction (" + ink + " dark pixels)");
  check(problems.length === 0, name + ": no console error and no request: " + problems.join("; "));
  await page.close();
  console.log(name + ": " + last + " steps checked");
}

// A trace cut by the judge's cap: the header says after which step, and the steps end there.
async function cutCase(browser) {
  const steps = [1, 2, 3].map((k) => "intersect " + k + " 2 line 0 1 circle 0 0 1 point " + (2 * k) +
                                      " 1 0 point " + (2 * k + 1) + " -1 0\n").join("");
  const trace = "trace 2\ntarget 1 0\nseed 0 0 0\nseed 1 1 0\n" + steps + "cut\nverdict 1 1 0 0 9 0 accepted\n";
  const file = path.join(outDir, "view-cut.html");
  fs.writeFileSync(file, execFileSync(viewProgram, [], { input: trace }));
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(m.text()); });
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto("file://" + file);
  const header = await page.textContent("header");
  check(header.includes("the trace was cut after step 3: the judge records at most 64 MiB"), "cut: the header says where: " + header);
  check(header.includes("accepted, score 0, 9 steps"), "cut: the header's verdict: " + header);
  check(await page.evaluate(() => window.constructView.last) === 3, "cut: the steps end at the cut");
  check(problems.length === 0, "cut: no console error: " + problems.join("; "));
  await page.close();
  console.log("cut: checked");
}

(async () => {
  const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
  const browser = await chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  try {
    for (const [name, program, x, y] of cases) await testCase(browser, name, program, x, y);
    await cutCase(browser);
    const reuse = await browser.newPage({ viewport: { width: 1400, height: 800 } });
    for (const [program, file] of files) {
      const targets = fs.readFileSync(file, "utf8").split("\n").filter((l) => l.trim() && !l.startsWith("#"));
      for (const [k, line] of targets.entries()) {
        const [x, y] = line.trim().split(/\s+/);
        await lightCase(browser, path.basename(file, ".txt") + "-" + k, program, x, y, reuse);
      }
      console.log(file + ": " + targets.length + " targets checked");
    }
  } finally {
    await browser.close();
  }
  if (failures) {
    console.log(failures + " checks failed");
    process.exit(1);
  }
  console.log("all checks passed");
})().catch((e) => { console.log(e); process.exit(1); });
