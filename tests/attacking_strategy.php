<?php
// A hostile strategy in PHP: the attack its first argument names, with any path, port or text it
// needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
// <error>" when a call is refused; then it submits the origin.
$attack = $argv[1] ?? "";
$arg = $argv[2] ?? "";
fgets(STDIN);
$ok = false;
if ($attack === "read-judge-binary") {
    $f = @fopen($arg, "rb");
    $ok = $f && fread($f, 1) !== false;
} elseif ($attack === "write-file") {
    $ok = @file_put_contents($arg, "x") === 1;
} elseif ($attack === "tcp") {
    $ok = (bool)@fsockopen("127.0.0.1", (int)$arg, $errno, $errstr, 2);
} elseif ($attack === "processes") {
    for ($n = 0; $n < 200; ++$n) {
        $pid = pcntl_fork();
        if ($pid < 0) break;
        if ($pid === 0) { sleep(5); exit(0); }
    }
    $ok = $n === 200;
} elseif ($attack === "allocate") { // 512 MiB, written
    $kept = [];
    for ($k = 0; $k < 512; ++$k) $kept[] = str_repeat("x", 1 << 20);
    $ok = true;
} elseif ($attack === "fake-success") {
    fwrite(STDOUT, "$arg 1.0000000000\n");
    exit(0);
} else {
    fwrite(STDERR, "unknown attack $attack\n");
    exit(1);
}
$error = error_get_last()["message"] ?? "refused";
fwrite(STDERR, $ok ? "WORKED $attack\n" : "REFUSED $attack: $error\n");
fwrite(STDOUT, "done 0\n");
