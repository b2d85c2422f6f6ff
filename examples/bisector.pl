#!/usr/bin/perl
# A strategy in one file of Perl, with the protocol written out: the midpoint (0.5, 0) of the
# seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
#   echo "0.5 0" | build/construct-judge perl examples/bisector.pl
use strict;
$| = 1; # every line flushed: the judge answers only what it has received
my $target = <STDIN>;
print "circle 0 0 1\n"; # around (0, 0) through (1, 0)
print "circle 1 1 0\n"; # around (1, 0) through (0, 0)
print "intersect\n";
my (undef, $a, undef, $ya, $b, undef, $yb) = split ' ', scalar <STDIN>; # (0.5, +-sqrt 3 / 2)
print $ya > $yb ? "line $a $b\n" : "line $b $a\n";
print "line 0 1\nintersect\n";
my (undef, $m) = split ' ', scalar <STDIN>; # the bisector meets the x-axis at (0.5, 0)
print "done $m\n";
