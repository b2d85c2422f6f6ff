// A strategy in one file of Java, with the protocol written out: the midpoint (0.5, 0) of the
// seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
//   javac -d /tmp/bisector examples/Bisector.java
//   echo "0.5 0" | build/construct-judge java -cp /tmp/bisector Bisector
//   echo "0.5 0" | build/construct-judge java examples/Bisector.java   (the source, run at once)
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;

public class Bisector {
    static final BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
    static final PrintStream out = System.out;

    // Every line flushed: the judge answers only what it has received.
    static void send(String line) {
        out.print(line + "\n");
        out.flush();
    }

    // The points that an intersection appended: index, x, y each.
    static double[][] intersect() throws Exception {
        send("intersect");
        String[] f = in.readLine().split(" ");
        double[][] points = new double[(f.length - 1) / 3][];
        for (int k = 0; k < points.length; ++k)
            points[k] = new double[] {Double.parseDouble(f[1 + 3 * k]),
                Double.parseDouble(f[2 + 3 * k]), Double.parseDouble(f[3 + 3 * k])};
        return points;
    }

    public static void main(String[] args) throws Exception {
        in.readLine(); // the target, "x y"
        send("circle 0 0 1"); // around (0, 0) through (1, 0)
        send("circle 1 1 0"); // around (1, 0) through (0, 0)
        double[][] p = intersect(); // (0.5, +-sqrt 3 / 2)
        int top = (int) (p[0][2] > p[1][2] ? p[0][0] : p[1][0]);
        int bottom = (int) (p[0][2] > p[1][2] ? p[1][0] : p[0][0]);
        send("line " + top + " " + bottom);
        send("line 0 1");
        send("done " + (int) intersect()[0][0]); // the bisector meets the x-axis at (0.5, 0)
    }
}
