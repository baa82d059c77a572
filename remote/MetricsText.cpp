/*
 * Turns one snapshot into metrics text. metricsText gathers samples for one family at a time and
 * passes them to family, which appends the headers and sample lines to the shared string. A
 * missing value travels as an empty sample list, which makes its family vanish, whereas a zero is
 * a value and is written. Each family is passed on once with all its samples, since the format
 * wants a family's lines together under a single TYPE line.
 */
#include "MetricsText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kyrno::remote {

namespace {

// Label names are views and must outlive the sample; string literals do. Label values are owned
// and kept raw, as family escapes them when writing.
struct Sample {
    std::vector<std::pair<std::string_view, std::string>> labels;
    double value;
};

// One metric family: its lines appended only when it has a sample.
void family(std::string& text, std::string_view name, std::string_view type, std::string_view help,
            const std::vector<Sample>& samples) {
    if (samples.empty()) return;
    // The help text goes out unescaped, so it must hold no backslash or line feed.
    text.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    for (const Sample& sample : samples) {
        text.append(name);
        if (!sample.labels.empty()) {
            text.push_back('{');
            bool first = true;
            for (const auto& [label, value] : sample.labels) {
                if (!first) text.push_back(',');
                first = false;
                // Two labels come out as {kind="a",outcome="b"}. Only the value is escaped, so the
                // name must already be valid in the format.
                text.append(label).append("=\"").append(escapeLabelValue(value)).append("\"");
            }
            text.push_back('}');
        }
        text.append(" ").append(sampleValue(sample.value)).append("\n");
    }
}

// Bridges an optional reading to family: no value gives no samples, and so no HELP or TYPE lines
// either.
std::vector<Sample> one(std::optional<double> value) {
    if (!value) return {};
    return {Sample{{}, *value}};
}

double flag(bool on) {
    return on ? 1 : 0;
}

}  // namespace

// Works in one pass, so a backslash added here is never escaped again: the three characters a"b
// become the four a\"b.
std::string escapeLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                escaped.append("\\\\");
                break;
            case '"':
                escaped.append("\\\"");
                break;
            case '\n':
                escaped.append("\\n");
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

std::string sampleValue(double value) {
    // Handled before to_chars, which would spell these in lower case and without the plus sign.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so 32
    // always suffice and the error code needs no check. to_chars writes no terminating zero, hence
    // the string is built from both ends.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

std::string metricsText(const RemoteSnapshot& snapshot) {
    std::string text;
    const RemoteSnapshot::Controller& controller = snapshot.controller;
    // A reading of a line that no longer answers is old news: left out, so Prometheus marks the
    // series stale rather than drawing the last value on.
    family(text, "kyrno_trap_temperature_celsius", "gauge",
           "The heater controller's last temperature reading.",
           one(controller.line == LineState::Up ? controller.temperature : std::nullopt));
    // Each set point is given whenever it is known, whether or not the controller's line is up.
    std::vector<Sample> setPoints;
    if (controller.setPoint1) setPoints.push_back({{{"set_point", "1"}}, *controller.setPoint1});
    if (controller.setPoint2) setPoints.push_back({{{"set_point", "2"}}, *controller.setPoint2});
    family(text, "kyrno_set_point_celsius", "gauge",
           "The heater's set points: 1 for the trap run, 2 for standby.", setPoints);
    family(text, "kyrno_detector_signal", "gauge", "The detector's last signal reading.",
           one(snapshot.detector.line == LineState::Up ? snapshot.detector.signal : std::nullopt));

    // A controller not in use gets no sample, so that it does not look like a line that is down.
    std::vector<Sample> lines;
    lines.push_back({{{"line", "detector"}}, flag(snapshot.detector.line == LineState::Up)});
    if (controller.inUse) {
        lines.push_back({{{"line", "controller"}}, flag(controller.line == LineState::Up)});
    }
    family(text, "kyrno_line_up", "gauge", "1 while the serial line answers.", lines);

    const RemoteSnapshot::Run& run = snapshot.run;
    family(text, "kyrno_run_active", "gauge", "1 while a trap run or a tune holds the heater.",
           one(flag(run.active)));
    // Every stage gets a sample, not just the current one: with stages A, B, C and B current, the
    // values are 0, 1, 0. A stage that was left thus drops to 0, and no stages means no family.
    std::vector<Sample> steps;
    for (const std::string& stage : run.stages) {
        steps.push_back({{{"step", stage}}, flag(stage == run.stage)});
    }
    family(text, "kyrno_run_step", "gauge", "1 for the accessory's current stage.", steps);
    std::vector<Sample> runs;
    for (const RemoteSnapshot::RunCount& count : snapshot.runsEnded) {
        runs.push_back(
            {{{"kind", count.kind}, {"outcome", count.outcome}}, static_cast<double>(count.count)});
    }
    family(text, "kyrno_runs_total", "counter", "Runs ended since the program started.", runs);

    const RemoteSnapshot::Health& health = snapshot.health;
    family(text, "kyrno_last_heating_rate_celsius_per_second", "gauge",
           "The heating rate of the latest trap run that had one.", one(health.lastHeatingRate));
    // 0 covers every verdict other than Slower, so it does not by itself say that the heater is
    // normal.
    family(text, "kyrno_heater_slower", "gauge",
           "1 while the latest trap runs heat markedly slower than usual.",
           one(flag(health.verdict == RemoteSnapshot::Health::Verdict::Slower)));

    // The member pointer picks which counter to read from both lines' counts. Both samples are
    // given even at zero, and the controller's even when it is not in use, unlike in
    // kyrno_line_up.
    const auto perLine = [&snapshot](std::uint64_t RemoteSnapshot::LineCounts::*count) {
        std::vector<Sample> samples;
        samples.push_back(
            {{{"line", "detector"}}, static_cast<double>(snapshot.detectorCounts.*count)});
        samples.push_back(
            {{{"line", "controller"}}, static_cast<double>(snapshot.controllerCounts.*count)});
        return samples;
    };
    family(text, "kyrno_line_bad_replies_total", "counter",
           "Replies that failed their checks, and bytes that made no reply.",
           perLine(&RemoteSnapshot::LineCounts::badReplies));
    family(text, "kyrno_line_silences_total", "counter", "Requests left without a reply.",
           perLine(&RemoteSnapshot::LineCounts::silences));
    family(text, "kyrno_keypad_lock_retries_total", "counter",
           "Keypad lock commands sent again for want of a confirmation.",
           one(static_cast<double>(snapshot.keypadLockRetries)));
    return text;
}

}  // namespace kyrno::remote
