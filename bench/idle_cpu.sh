#!/usr/bin/env bash
# CPU time a door uses while it waits: idle at its prompt for 30 s, while a
# child program runs for 10 s and the caller keeps typing, and during a 10 s
# output stall where the caller sends commands but reads nothing. All three
# should be close to nothing: every wait is in the kernel.
#
#   bench/idle_cpu.sh [build-dir]      (default build/; built first)
#
# The door runs as a board starts it, with KORAX_COM1=fd:3 on one end of a
# socket pair; the caller on the other end is a small Perl program (Perl is
# part of every Debian system). IDLE_SECONDS, CHILD_SECONDS and
# STALL_SECONDS change the lengths of the phases; BENCH_SMOKE=1 makes each
# one second long.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work idle

# A caller without ANSI, so that no cursor question holds up the commands.
bench_node "$node" 600 NG

idle="${IDLE_SECONDS:-30}"
child="${CHILD_SECONDS:-10}"
stall="${STALL_SECONDS:-10}"
if [ -n "${BENCH_SMOKE:-}" ]; then
  idle=1 child=1 stall=1
fi
perl - "$korax" "$node" "$idle" "$child" "$stall" <<'PERL'
use strict;
use warnings;
use Socket;
use POSIX qw(dup2 WNOHANG);
use Fcntl;

my ($korax, $node, $idle, $child, $stall) = @ARGV;
socketpair(my $caller, my $line, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
my $door = fork() // die "fork: $!";
if ($door == 0) {
    close $caller;
    chdir $node or die;
    dup2(fileno($line), 3) or die;
    $ENV{KORAX_COM1} = 'fd:3';
    $ENV{KORAX_CONSOLE} = 'none';
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', "$node/stderr";
    exec $korax or exit 127;
}
close $line;

# CPU time on the door's account, in nanoseconds (the scheduler's figure,
# finer than the clock ticks of /proc/PID/stat).
sub cpu {
    open my $stat, '<', "/proc/$door/schedstat" or die "the door has gone";
    return (split ' ', <$stat>)[0];
}
sub report {
    my ($phase, $nanoseconds, $seconds) = @_;
    my $cpu = $nanoseconds / 1e9;
    printf "%-22s %8.5f CPU s in %3d s  (%.4f%% of one core)\n", $phase, $cpu, $seconds, 100 * $cpu / $seconds;
}

sleep 2;  # start-up and the first prompt
my $start = cpu();
sleep $idle;
report('idle at the prompt', cpu() - $start, $idle);

# EXT runs sleep (found on the PATH) while the caller types a key every
# tenth of a second: the door waits on the child alone and reads nothing.
syswrite($caller, "EXT sleep " . ($child + 2) . "\r");
sleep 1;
$start = cpu();
for my $key (1 .. 10 * $child) {
    syswrite($caller, "x");
    select(undef, undef, undef, 0.1);
}
report('child running', cpu() - $start, $child);
sleep 2;
syswrite($caller, "\r");  # the keys typed meanwhile are one line for the prompt

# The caller types HELP again and again and reads nothing: the door's output
# fills the line's buffers and the door stalls (OBF) until the overflow wait.
my $flags = fcntl($caller, F_GETFL, 0);
fcntl($caller, F_SETFL, $flags | O_NONBLOCK);
my $typed = 0;
for my $round (1 .. 200) {
    while (defined(my $n = syswrite($caller, "HELP\r" x 100))) { $typed += $n; }
    select(undef, undef, undef, 0.01);
}
$start = cpu();
sleep $stall;
report('stalled output', cpu() - $start, $stall);
my ($waiting, $buffer) = (0, '');
while (defined(my $n = sysread($caller, $buffer, 65536))) { last if $n == 0; $waiting += $n; }
printf "(the caller typed %d bytes and read none; %d bytes of output were waiting for it)\n", $typed, $waiting;

kill 'TERM', $door;
waitpid($door, 0);
printf "the door ended with exit code %d\n", $? >> 8;
PERL
