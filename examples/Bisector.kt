// A strategy in one file of Kotlin (on the JVM), with the protocol written out: the midpoint
// (0.5, 0) of the seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis.
//   kotlinc Bisector.kt -include-runtime -d bisector.jar
//   echo "0.5 0" | build/construct-judge java -jar bisector.jar
//   echo "0.5 0" | build/construct-judge kotlin bisector.jar      (or kotlin -classpath bisector.jar BisectorKt)

// Every line flushed: the judge answers only what it has received.
fun send(line: String) {
    print(line + "\n")
    System.out.flush()
}

// The points that an intersection appended: index, x, y each.
fun intersect(): List<Triple<Int, Double, Double>> {
    send("intersect")
    val f = readLine()!!.split(" ")
    return (1 until f.size step 3).map { Triple(f[it].toInt(), f[it + 1].toDouble(), f[it + 2].toDouble()) }
}

fun main() {
    readLine() // the target, "x y"
    send("circle 0 0 1") // around (0, 0) through (1, 0)
    send("circle 1 1 0") // around (1, 0) through (0, 0)
    val (p, q) = intersect() // (0.5, +-sqrt 3 / 2)
    send(if (p.third > q.third) "line ${p.first} ${q.first}" else "line ${q.first} ${p.first}")
    send("line 0 1")
    send("done ${intersect()[0].first}") // the bisector meets the x-axis at (0.5, 0)
}
