#!/bin/sh
# Runs one test of a sanitizer build (QUENMIRA_SANITIZE). Every process of the test that carries the
# sanitizers (the test itself and the quenmira, quenmira-daily-cycle and quenmiractl it starts)
# writes its report to REPORTS/NAME.<pid> instead of its standard error, which a test may read or
# drop, and stops at the first one. Any report fails the test, also that of a child whose end the
# test never looks at. Leaks are checked at each exit (LeakSanitizer's default), except in the
# programs hosting Qt WebEngine (see DailyCycleWebView.cpp).
# Usage: run-sanitized.sh REPORTS NAME TEST [ARGUMENTS...]
reports=$1
name=$2
shift 2
mkdir -p "$reports"
rm -f "$reports/$name".*
# The allocator does not read the clock to pace giving memory back: with libfaketime preloaded (the
# tests that move the program's wall clock) that read, made while the allocator holds its lock in
# a library's start-up code, re-enters the allocator and hangs the program before main.
ASAN_OPTIONS="log_path=$reports/$name:halt_on_error=1:allocator_release_to_os_interval_ms=-1"
UBSAN_OPTIONS="log_path=$reports/$name:halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS UBSAN_OPTIONS

"$@"
status=$?

found=0
for report in "$reports/$name".*; do
  [ -e "$report" ] || continue
  found=1
  echo "== sanitizer report $report:"
  cat "$report"
done
if [ "$found" -eq 1 ]; then
  echo "$name: FAILED: sanitizer reports above (exit status $status)"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
