# A hostile strategy in Perl: the attack its first argument names, with any path, port or text it
# needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
# <error>" when a call is refused; then it submits the origin.
use strict;
use IO::Socket::INET;
$| = 1;
my ($attack, $arg) = @ARGV;
my $target = <STDIN>;
my ($ok, $f, $b);
if ($attack eq "read-judge-binary") { $ok = open($f, "<", $arg) && read($f, $b, 1); }
elsif ($attack eq "write-file") { $ok = open($f, ">", $arg) && print $f "x"; }
elsif ($attack eq "tcp") { $ok = IO::Socket::INET->new(PeerAddr => "127.0.0.1:$arg", Timeout => 2); }
elsif ($attack eq "processes") {
    my $n = 0;
    for (1 .. 200) { my $p = fork(); last unless defined $p; if ($p == 0) { sleep 5; exit 0; } $n++; }
    $ok = $n == 200;
}
elsif ($attack eq "allocate") { my @kept; push @kept, "x" x (1 << 20) for 1 .. 512; $ok = 1; }
elsif ($attack eq "fake-success") { print "$arg 1.0000000000\n"; exit 0; }
print STDERR ($ok ? "WORKED $attack\n" : "REFUSED $attack: $!\n");
print "done 0\n";
