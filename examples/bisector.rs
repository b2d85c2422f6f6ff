// A strategy in one file of Rust, with the protocol written out: the midpoint (0.5, 0) of the
// seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
//   rustc -O -o bisector-rs bisector.rs
//   echo "0.5 0" | build/construct-judge ./bisector-rs
use std::io::{self, BufRead, Write};

// Every line flushed: the judge answers only what it has received.
fn send(line: &str) {
    let mut out = io::stdout();
    writeln!(out, "{}", line).unwrap();
    out.flush().unwrap();
}

fn read_line() -> String {
    let mut line = String::new();
    io::stdin().lock().read_line(&mut line).unwrap();
    line
}

// The points that an intersection appended: index, x, y each.
fn intersect() -> Vec<(i32, f64, f64)> {
    send("intersect");
    let line = read_line();
    let f: Vec<&str> = line.split_whitespace().collect();
    f[1..].chunks(3).map(|p| (p[0].parse().unwrap(), p[1].parse().unwrap(), p[2].parse().unwrap())).collect()
}

fn main() {
    read_line(); // the target, "x y"
    send("circle 0 0 1"); // around (0, 0) through (1, 0)
    send("circle 1 1 0"); // around (1, 0) through (0, 0)
    let p = intersect(); // (0.5, +-sqrt 3 / 2)
    let (top, bottom) = if p[0].2 > p[1].2 { (p[0].0, p[1].0) } else { (p[1].0, p[0].0) };
    send(&format!("line {} {}", top, bottom));
    send("line 0 1");
    send(&format!("done {}", intersect()[0].0)); // the bisector meets the x-axis at (0.5, 0)
}
