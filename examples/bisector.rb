#!/usr/bin/ruby
# A strategy in one file of Ruby, with the protocol written out: the midpoint (0.5, 0) of the
# seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
#   echo "0.5 0" | build/construct-judge ruby examples/bisector.rb
#   echo "0.5 0" | build/construct-judge examples/bisector.rb
$stdout.sync = true # every line flushed: the judge answers only what it has received

def intersect
  puts "intersect"
  f = $stdin.gets.split
  (1...f.size).step(3).map { |k| [f[k].to_i, f[k + 1].to_f, f[k + 2].to_f] }
end

$stdin.gets # the target, "x y"
puts "circle 0 0 1" # around (0, 0) through (1, 0)
puts "circle 1 1 0" # around (1, 0) through (0, 0)
(a, _, ya), (b, _, yb) = intersect # (0.5, +-sqrt 3 / 2)
puts(ya > yb ? "line #{a} #{b}" : "line #{b} #{a}")
puts "line 0 1"
m, = intersect.first # the bisector meets the x-axis at (0.5, 0)
puts "done #{m}"
