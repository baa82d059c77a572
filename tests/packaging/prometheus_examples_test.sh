#!/usr/bin/env bash
# The example Prometheus configuration and alert rules as a lab would install them (the token file
# beside them), checked by Prometheus's own promtool, and the alerts run through its unit test.
#   usage: prometheus_examples_test.sh EXAMPLES_FOLDER ALERTS_UNIT_TEST
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 EXAMPLES_FOLDER ALERTS_UNIT_TEST" >&2; exit 2; }
examples=$1 unit_test=$2
work="$(mktemp -d "${TMPDIR:-/tmp}/kyrno-prometheus.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cp "$examples"/* "$unit_test" "$work/"
printf '%s' 'an-example-token' >"$work/kyrno.token"
cd "$work"
promtool check config prometheus.yml
promtool check rules kyrno-alerts.yml
promtool test rules "$(basename "$unit_test")"
