// A strategy in one file of Go, with the protocol written out: the midpoint (0.5, 0) of the
// seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
//   go build -o bisector-go bisector.go
//   echo "0.5 0" | build/construct-judge ./bisector-go

package main

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"
)

var in = bufio.NewReader(os.Stdin)

// os.Stdout is not buffered in Go: each Fprintf is one write, so every line reaches the judge.
func send(line string) { fmt.Fprintf(os.Stdout, "%s\n", line) }

type point struct {
	index int
	x, y  float64
}

func intersect() []point {
	send("intersect")
	line, _ := in.ReadString('\n')
	f := strings.Fields(line)
	var points []point
	for k := 1; k+2 < len(f); k += 3 {
		i, _ := strconv.Atoi(f[k])
		x, _ := strconv.ParseFloat(f[k+1], 64)
		y, _ := strconv.ParseFloat(f[k+2], 64)
		points = append(points, point{i, x, y})
	}
	return points
}

func main() {
	in.ReadString('\n')  // the target, "x y"
	send("circle 0 0 1") // around (0, 0) through (1, 0)
	send("circle 1 1 0") // around (1, 0) through (0, 0)
	p := intersect()     // (0.5, +-sqrt 3 / 2)
	if p[0].y > p[1].y {
		send(fmt.Sprintf("line %d %d", p[0].index, p[1].index))
	} else {
		send(fmt.Sprintf("line %d %d", p[1].index, p[0].index))
	}
	send("line 0 1")
	send(fmt.Sprintf("done %d", intersect()[0].index)) // the bisector meets the x-axis at (0.5, 0)
}
