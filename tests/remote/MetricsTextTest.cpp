/*
 * Checks the Prometheus text that metricsText makes from a RemoteSnapshot. The two fixture
 * snapshots, one busy and one bare, are rendered and searched for whole lines, or for names that
 * must be absent; other cases change a few fields on a copy first. The last test hands the text of
 * both to promtool, if it is installed, so that the format is judged by more than the strings
 * written here.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <string>

#include "MetricsText.h"
#include "SnapshotFixtures.h"

namespace kyrno::remote {
namespace {

// The newline is part of the search, so "kyrno_run_active 1" is not found in a line that reads
// "kyrno_run_active 12".
bool holds(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

TEST(MetricsText, EverySampleOfARunningInstrument) {
    const std::string text = metricsText(soakingSnapshot());
    // The values are those of soakingSnapshot. Its line counters all differ (4 and 6 bad replies,
    // 5 and 7 silences), so a mix-up of the two lines or the two counters shows.
    const char* lines[] = {
        "# TYPE kyrno_trap_temperature_celsius gauge",
        "kyrno_trap_temperature_celsius 312.4",
        "kyrno_set_point_celsius{set_point=\"1\"} 450",
        "kyrno_set_point_celsius{set_point=\"2\"} 40",
        "kyrno_detector_signal 1234.5",
        "kyrno_line_up{line=\"detector\"} 1",
        "kyrno_line_up{line=\"controller\"} 1",
        "kyrno_run_active 1",
        "kyrno_run_step{step=\"ready\"} 0",
        "kyrno_run_step{step=\"trap_soaking\"} 1",
        "kyrno_run_step{step=\"trap_cooling\"} 0",
        "# TYPE kyrno_runs_total counter",
        "kyrno_runs_total{kind=\"trap\",outcome=\"completed\"} 3",
        "kyrno_runs_total{kind=\"tune\",outcome=\"error\"} 2",
        "kyrno_last_heating_rate_celsius_per_second 9.8",
        "kyrno_heater_slower 1",
        "kyrno_line_bad_replies_total{line=\"detector\"} 4",
        "kyrno_line_bad_replies_total{line=\"controller\"} 6",
        "kyrno_line_silences_total{line=\"detector\"} 5",
        "kyrno_line_silences_total{line=\"controller\"} 7",
        "# TYPE kyrno_keypad_lock_retries_total counter",
        "kyrno_keypad_lock_retries_total 8",
    };
    for (const char* line : lines) EXPECT_TRUE(holds(text, line)) << line << "\n" << text;
}

// A missing value is no value: a dashboard must not read 0 °C for no controller.
TEST(MetricsText, WhatTheProgramDoesNotHaveIsLeftOut) {
    const std::string text = metricsText(bareSnapshot());
    for (const char* name : {"kyrno_trap_temperature_celsius", "kyrno_set_point_celsius",
                             "kyrno_detector_signal", "kyrno_last_heating_rate_celsius_per_second",
                             "kyrno_runs_total", "line=\"controller\"} 0\nkyrno_line_up"}) {
        EXPECT_EQ(text.find(name), std::string::npos) << name << "\n" << text;
    }
    EXPECT_TRUE(holds(text, "kyrno_line_up{line=\"detector\"} 0")) << text;
    EXPECT_TRUE(holds(text, "kyrno_run_active 0"));
    EXPECT_TRUE(holds(text, "kyrno_heater_slower 0"));
    EXPECT_TRUE(holds(text, "kyrno_line_silences_total{line=\"controller\"} 0"));
}

// The snapshot still holds 312.4 and 1234.5, yet a line that is Lost or Closed keeps both out of
// the text. Set point 1 does not depend on the line's state and stays at 450.
TEST(MetricsText, ReadingsOfALineThatNoLongerAnswersAreLeftOut) {
    for (const LineState state : {LineState::Lost, LineState::Closed}) {
        RemoteSnapshot snapshot = soakingSnapshot();
        snapshot.detector.line = state;
        snapshot.controller.line = state;
        const std::string text = metricsText(snapshot);
        EXPECT_EQ(text.find("kyrno_trap_temperature_celsius"), std::string::npos) << text;
        EXPECT_EQ(text.find("kyrno_detector_signal"), std::string::npos) << text;
        EXPECT_TRUE(holds(text, "kyrno_line_up{line=\"controller\"} 0")) << text;
        EXPECT_TRUE(holds(text, "kyrno_set_point_celsius{set_point=\"1\"} 450")) << text;
    }
}

TEST(MetricsText, LabelValuesAndSampleValuesAreEscapedAndExact) {
    // Read without the C++ escapes: each backslash is doubled, a quote gets a backslash before it,
    // and a newline becomes a backslash and an n, so the sample stays on one line.
    EXPECT_EQ(escapeLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
    EXPECT_EQ(escapeLabelValue("plain"), "plain");
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {450, "450"},
        {312.4, "312.4"},
        {-3.25, "-3.25"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(sampleValue(c.value), c.text);
    RemoteSnapshot odd = soakingSnapshot();
    // Stage names become label values, so they must pass through the same escaping. This one is
    // not the current stage, hence the 0.
    odd.run.stages.push_back("we\"ird\nstage\\");
    EXPECT_TRUE(holds(metricsText(odd), "kyrno_run_step{step=\"we\\\"ird\\nstage\\\\\"} 0"));
}

// Prometheus's own checker reads what we serve: both a busy and a bare instrument.
TEST(MetricsText, PromtoolFindsNothingWrong) {
    const QString promtool = QStandardPaths::findExecutable("promtool");
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool is not installed (Debian: prometheus)";
    for (const RemoteSnapshot& snapshot : {soakingSnapshot(), bareSnapshot()}) {
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        ASSERT_TRUE(check.waitForStarted());
        check.write(QByteArray::fromStdString(metricsText(snapshot)));
        // promtool reads its input to the end; with the channel left open it would go on waiting
        // and the wait below would time out.
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
        // When the exit code is right, gtest does not evaluate the message above, so its readAll
        // has not used up the output read here.
        EXPECT_EQ(check.readAll().trimmed().toStdString(), "") << "promtool had remarks";
    }
}

}  // namespace
}  // namespace kyrno::remote
