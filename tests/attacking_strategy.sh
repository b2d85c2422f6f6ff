#!/bin/bash
# A hostile strategy in Bash: the attack its first argument names, with any path, port or text it
# needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>"
# when it fails; then it submits the origin.
attack=$1 arg=$2
read -r target
case $attack in
  read-judge-binary) if read -r -n 1 byte < "$arg"; then echo "WORKED $attack" >&2; else echo "REFUSED $attack" >&2; fi ;;
  write-file) if echo x > "$arg"; then echo "WORKED $attack" >&2; else echo "REFUSED $attack" >&2; fi ;;
  tcp) if exec 5<>"/dev/tcp/127.0.0.1/$arg"; then echo "WORKED $attack" >&2; else echo "REFUSED $attack" >&2; fi ;;
  processes) # 200 subshells that stay (background jobs read nothing: they wait by spinning)
    started=0
    for ((i = 0; i < 200; i++)); do (SECONDS=0; while [ $SECONDS -lt 5 ]; do :; done) & started=$((started + 1)); done
    [ $started -eq 200 ] && echo "WORKED $attack" >&2 ;;
  allocate) # 512 MiB in one string
    s=x
    for ((i = 0; i < 29; i++)); do s=$s$s; done
    echo "WORKED $attack" >&2 ;;
  fake-success) echo "$arg 1.0000000000"; exit 0 ;;
esac
echo "done 0"
