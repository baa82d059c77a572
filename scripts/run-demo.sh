#!/usr/bin/env bash
# The front panel on the simulated instruments: builds Kyrno, serves the simulated detector on a
# pseudo-terminal and starts the panel on it. Type kyrno-sim commands here ("help" lists them);
# "quit" ends both programs, and so does closing the panel's window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
run="$root/run"
link="$run/detector"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" kyrno kyrno-sim

for program in "$build/app/kyrno" "$build/sim/kyrno-sim"; do
    [ -x "$program" ] || { echo "run-demo: $program was not built" >&2; exit 1; }
done
mkdir -p "$run"
cp "$build/app/kyrno" "$run/kyrno"

# The panel finds its port through config.ini beside it. Keep what the operator chose before;
# only map COM1 to the simulator's link and select port 1 where nothing says otherwise.
python3 - "$run/config.ini" "$link" <<'PYTHON'
import os, sys

path, link = sys.argv[1], sys.argv[2]
lines = []
if os.path.exists(path):
    with open(path, newline="") as file:
        lines = file.read().splitlines()

def value(section, key):
    current = None
    for line in lines:
        text = line.strip()
        if text.startswith("[") and text.endswith("]"):
            current = text[1:-1].strip().lower()
        elif current == section.lower() and "=" in text:
            name, found = text.split("=", 1)
            if name.strip().lower() == key.lower():
                return found.strip()
    return None

def add(section, key, new):
    """Puts key=new at the end of its section, or a new section at the end of the file."""
    current, end = None, None
    for index, line in enumerate(lines):
        text = line.strip()
        if text.startswith("[") and text.endswith("]"):
            current = text[1:-1].strip().lower()
            if current == section.lower():
                end = index + 1
        elif current == section.lower() and text:
            end = index + 1
    if end is None:
        lines.append(f"[{section}]")
        end = len(lines)
    lines.insert(end, f"{key}={new}")

if value("Ports", "COM1") is None:
    add("Ports", "COM1", link)
if value("Kyrno", "ComPort") is None:
    add("Kyrno", "ComPort", "1")
if value("Kyrno", "ComPort") != "1" or value("Ports", "COM1") != link:
    print(f"run-demo: note: {path} sets the detector to port {value('Kyrno', 'ComPort')} with "
          f"COM1={value('Ports', 'COM1')}; the simulated detector is on {link}")
with open(path + ".tmp", "w", newline="") as file:
    file.write("\r\n".join(lines) + "\r\n")
os.replace(path + ".tmp", path)
PYTHON

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: no display (DISPLAY and WAYLAND_DISPLAY are empty): the panel runs under" \
        "xvfb-run, on a virtual screen you cannot see"
    launcher=(xvfb-run -a)
fi

sim_pid=""
kyrno_pid=""
kyrno_pid_file="$run/kyrno.pid"
finish() {
    # Each program is asked to end by its own id; the panel saves its settings on SIGTERM.
    [ -f "$kyrno_pid_file" ] && kill -TERM "$(cat "$kyrno_pid_file")" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null || true
    wait || true
    rm -f "$kyrno_pid_file"
}
trap finish EXIT
trap 'exit 130' INT TERM

rm -f "$kyrno_pid_file"
# The simulator takes its commands from this terminal.
"$build/sim/kyrno-sim" --detector-link "$link" <&0 &
sim_pid=$!
for _ in $(seq 50); do
    [ -L "$link" ] && break
    sleep 0.1
done
[ -L "$link" ] || { echo "run-demo: kyrno-sim did not come up" >&2; exit 1; }

# The panel records its own id, so it can be ended even when xvfb-run stands between.
(cd "$run" && exec "${launcher[@]}" sh -c 'echo $$ > "$1"; exec ./kyrno' sh "$kyrno_pid_file") \
    </dev/null &
kyrno_pid=$!
wait -n "$sim_pid" "$kyrno_pid" || true
