#!/usr/bin/env bash
# README's pictures, kept in docs/ so that a repository host shows them: the scenario tests that
# draw them render them offscreen into build/screenshots/ (at the size each window has there), and
# this copies them into docs/. Builds what those tests need, runs only them, and refuses to copy a
# picture a test did not write this time. Commit docs/ afterwards.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
shots="$build/screenshots"
# The tests that render README's pictures, and the pictures. The remote page's is headless
# Chromium's, of the page the real program serves during a trap run against kyrno-sim (about 70 s).
tests='^(Views\.ScreenshotsShowTheChartOfARunAndTheMonitorWithGoodAndBadFrames|RunHistoryScenario\.AHeaterSlowingRunByRunIsToldAtTheRunTheRuleNamesAndNotBefore|RunHistoryScenario\.SelectedRunsAreLaidOnTheChartUnderTheCurrentRunAndSaved|integration\.remote_page)$'
pictures=(temperature-chart line-monitor temperature-chart-three-runs-compared run-history
    run-history-heater-health remote-page)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DKYRNO_UNIT_TESTS=ON
ninja -C "$build" kyrno_app_tests kyrno_panel_with_operator kyrno-sim
for picture in "${pictures[@]}"; do rm -f "$shots/$picture.png"; done
ctest --test-dir "$build" -R "$tests" --output-on-failure
mkdir -p "$root/docs"
for picture in "${pictures[@]}"; do
    [ -f "$shots/$picture.png" ] ||
        { echo "refresh-pictures: no test wrote $shots/$picture.png" >&2; exit 1; }
    cp "$shots/$picture.png" "$root/docs/$picture.png"
    echo "docs/$picture.png"
done
