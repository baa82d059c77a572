#!/usr/bin/env bash
# The front panel on the simulated instruments: builds Kyrno, serves the simulated detector and
# the simulated CAL 3300 on two pseudo-terminals and starts the panel on them. Type kyrno-sim
# commands here ("help" lists them); "quit" ends both programs, and so does closing the panel's
# window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
run="$root/run"
link="$run/detector"
controller_link="$run/controller"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" kyrno kyrno-sim

for program in "$build/app/kyrno" "$build/sim/kyrno-sim"; do
    [ -x "$program" ] || { echo "run-demo: $program was not built" >&2; exit 1; }
done
mkdir -p "$run"
cp "$build/app/kyrno" "$run/kyrno"

# The panel finds its ports through config.ini beside it. Keep what the operator chose before;
# only map COM1 to the detector's link and COM2 to the controller's, and select them, where nothing
# says otherwise. The controller is used once "Use Tesq" is switched on in the panel.
python3 - "$run/config.ini" "$link" "$controller_link" <<'PYTHON'
import os, sys

path, link, controller_link = sys.argv[1], sys.argv[2], sys.argv[3]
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

def map_port(instrument, section, number, device):
    """Maps COM<number> to the device and selects that port, unless the file says otherwise."""
    name = f"COM{number}"
    if value("Ports", name) is None:
        add("Ports", name, device)
    if value(section, "ComPort") is None:
        add(section, "ComPort", str(number))
    if value(section, "ComPort") != str(number) or value("Ports", name) != device:
        print(f"run-demo: note: {path} sets the {instrument} to port "
              f"{value(section, 'ComPort')} with {name}={value('Ports', name)}; the simulated "
              f"{instrument} is on {device}")

map_port("detector", "Kyrno", 1, link)
map_port("controller", "CAL3300", 2, controller_link)
# The accessory in use with a short soak, so a whole trap run fits in under two minutes.
if value("Kyrno", "UseCal3300") is None:
    add("Kyrno", "UseCal3300", "1")
if value("CAL3300", "Time") is None:
    add("CAL3300", "Time", "10")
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
# The simulated heater is quick, for the same reason.
"$build/sim/kyrno-sim" --detector-link "$link" --controller-link "$controller_link" \
    --command "controller heat 40" --command "controller cool 40" <&0 &
sim_pid=$!
for _ in $(seq 50); do
    [ -L "$link" ] && [ -L "$controller_link" ] && break
    sleep 0.1
done
[ -L "$link" ] && [ -L "$controller_link" ] ||
    { echo "run-demo: kyrno-sim did not come up" >&2; exit 1; }

# The panel records its own id, so it can be ended even when xvfb-run stands between.
(cd "$run" && exec "${launcher[@]}" sh -c 'echo $$ > "$1"; exec ./kyrno' sh "$kyrno_pid_file") \
    </dev/null &
kyrno_pid=$!
wait -n "$sim_pid" "$kyrno_pid" || true
