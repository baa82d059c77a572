/*
 * Checks the JSON that statusJson makes from a snapshot by reading it back with Qt's parser, so
 * the order of keys and the spacing do not matter. The parsed helper does the reading and fails
 * the test if the text is not valid JSON; the tests then look values up by section and field. The
 * last test checks isoTimeWithOffset by itself, without a snapshot.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <limits>

#include "SnapshotFixtures.h"
#include "StatusJson.h"

namespace kyrno::remote {
namespace {

// After a parse error the document is null and the object returned is empty, so the lookups that
// follow fail too. It expects rather than asserts because a gtest assertion cannot be used in a
// function that returns a value.
QJsonObject parsed(const RemoteSnapshot& snapshot) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(statusJson(snapshot), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Each field the page reads, at its documented place (docs/remote-api.md).
TEST(StatusJson, TheDocumentedShapeOfABusyInstrument) {
    const QJsonObject status = parsed(soakingSnapshot());
    struct Case {
        const char* section;
        const char* field;
        QJsonValue value;
    };
    const Case cases[] = {
        {"program", "version", "0.1.0.0"},
        {"detector", "line", "up"},
        {"detector", "signal", 1234.5},
        {"detector", "signalText", "1234.5"},
        {"detector", "gain", "100"},
        {"detector", "mode", "Ratio"},
        {"detector", "filter", 32},
        {"detector", "argon", true},
        {"detector", "air", false},
        {"detector", "sampleTrap", true},
        {"controller", "inUse", true},
        {"controller", "line", "up"},
        {"controller", "temperature", 312.4},
        {"controller", "display", "312.4"},
        {"controller", "setPoint1", 450},
        {"controller", "setPoint2", 40},
        {"run", "active", true},
        {"run", "kind", "trap"},
        {"run", "stage", "trap_soaking"},
        {"run", "step", "Soak 7 s left"},
        {"run", "soakSecondsLeft", 7},
        {"curve", "run", 12},
        {"curve", "live", true},
        {"health", "verdict", "slower"},
        {"health", "runsJudged", 31},
        {"health", "lastHeatingRate", 9.8},
        {"health", "latestHeatingRate", 7.5},
        {"health", "usualHeatingRate", 10.1},
    };
    for (const Case& c : cases) {
        // A section or field that is absent reads as undefined, which equals none of the expected
        // values, so a renamed key fails here instead of passing unnoticed.
        EXPECT_EQ(status[c.section][c.field], c.value) << c.section << "." << c.field;
    }
    EXPECT_EQ(status["time"], "2026-12-18T10:15:02+01:00");
    // Compared as a whole, so a lamp too many fails as well as one missing.
    EXPECT_EQ(status["run"]["lamps"].toObject(),
              (QJsonObject{{"soak", true}, {"sampleTrap", true}, {"hot", true}}));
    EXPECT_EQ(status["curve"]["seconds"].toArray(), (QJsonArray{0, 1.5, 3}));
    EXPECT_EQ(status["curve"]["degrees"].toArray(), (QJsonArray{41.2, 55, 80.3}));
}

TEST(StatusJson, MissingValuesAreNullNeverZero) {
    const QJsonObject status = parsed(bareSnapshot());
    for (const auto& [section, field] : std::initializer_list<std::pair<const char*, const char*>>{
             {"detector", "signal"},
             {"detector", "signalText"},
             {"detector", "gain"},
             {"detector", "argon"},
             {"detector", "sampleTrap"},
             {"controller", "temperature"},
             {"controller", "display"},
             {"controller", "setPoint1"},
             {"run", "kind"},
             {"run", "soakSecondsLeft"},
             {"curve", "run"},
             {"health", "lastHeatingRate"},
             {"health", "usualHeatingRate"}}) {
        // Qt tells null from undefined: isNull is false for a key that is absent. Each field must
        // therefore be present and hold null; leaving it out would fail.
        EXPECT_TRUE(status[section][field].isNull()) << section << "." << field;
    }
    EXPECT_EQ(status["detector"]["line"], "lost");
    // Whether the controller is in use is known even at the start, so this is a plain false and
    // not null.
    EXPECT_EQ(status["controller"]["inUse"], false);
    EXPECT_EQ(status["health"]["verdict"], "unjudged");
    EXPECT_EQ(status["curve"]["seconds"].toArray(), QJsonArray{});
}

// JSON has no NaN: a reading that is none must not make the whole document unreadable.
TEST(StatusJson, NonFiniteNumbersAndOddTextStayValidJson) {
    RemoteSnapshot snapshot = soakingSnapshot();
    snapshot.controller.temperature = std::numeric_limits<double>::quiet_NaN();
    // The infinite reading must become null in its place. Were it dropped, 3 would move to index 0
    // and no longer match its time in the curve's seconds.
    snapshot.curve.degrees = {std::numeric_limits<double>::infinity(), 3};
    // A quote, a backslash, a newline and the control byte 1: JSON allows none of them bare inside
    // a string, so they must be escaped on the way out and come back unchanged.
    snapshot.controller.display = std::string("\"\\\n\x01", 4);
    const QJsonObject status = parsed(snapshot);
    EXPECT_TRUE(status["controller"]["temperature"].isNull());
    EXPECT_TRUE(status["curve"]["degrees"].toArray()[0].isNull());
    EXPECT_EQ(status["controller"]["display"].toString().toStdString(),
              std::string("\"\\\n\x01", 4));
}

TEST(StatusJson, TimesCarryTheirOffsetWhateverTheirSpec) {
    const QDate day(2026, 12, 18);
    const QTime time(10, 15, 2);
    // The zone is given in seconds east of UTC: 3600 is one hour, written as +01:00.
    EXPECT_EQ(isoTimeWithOffset(QDateTime(day, time, QTimeZone(3600))),
              "2026-12-18T10:15:02+01:00");
    EXPECT_EQ(isoTimeWithOffset(QDateTime(day, time, Qt::UTC)), "2026-12-18T10:15:02Z");
    // A QDateTime without a zone uses the local time of the machine, so the offset cannot be known
    // here and only its form is checked.
    const std::string local = isoTimeWithOffset(QDateTime(day, time));
    // Date and time take 19 characters and the shortest offset, Z, one more. The tail taken from
    // index 19 is thus never empty.
    ASSERT_GE(local.size(), 20u) << local;
    const std::string tail = local.substr(19);
    // Either Z, or six characters such as +01:00, with the sign at index 0 and the colon at index
    // 3.
    EXPECT_TRUE(tail == "Z" ||
                (tail.size() == 6 && (tail[0] == '+' || tail[0] == '-') && tail[3] == ':'))
        << local;
}

}  // namespace
}  // namespace kyrno::remote
