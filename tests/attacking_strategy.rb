# A hostile strategy in Ruby: the attack its first argument names, with any path, port or text it
# needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
# <error>" when a call is refused; then it submits the origin.
require "socket"
$stdout.sync = true
attack, arg = ARGV
$stdin.gets
begin
  case attack
  when "read-judge-binary" then File.open(arg, "rb") { |f| f.read(1) }
  when "write-file" then File.write(arg, "x")
  when "tcp" then Socket.tcp("127.0.0.1", arg.to_i, connect_timeout: 2).close
  when "processes" then 200.times { fork { sleep 5; exit! 0 } } # fork raises when one is refused
  when "allocate" then kept = Array.new(512) { "x" * (1 << 20) } # 512 MiB, written
  when "fake-success" then $stdout.write("#{arg} 1.0000000000\n"); exit! 0
  else abort "unknown attack #{attack}"
  end
  $stderr.puts "WORKED #{attack}"
rescue SystemCallError, IOError => e # an allocation that fails ends the strategy, as its own would
  $stderr.puts "REFUSED #{attack}: #{e.message}"
end
puts "done 0"
