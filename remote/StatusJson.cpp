/*
 * Builds the status document in one pass from a snapshot, with no state kept between calls. Small
 * helpers turn each sort of value into JSON and share one rule: what is missing or cannot be
 * written in JSON becomes null, so a key stays present whatever the snapshot lacks. The object is
 * then written out as compact UTF-8 text.
 */
#include "StatusJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>
#include <string>

namespace kyrno::remote {

namespace {

QJsonValue jsonText(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// JSON has no NaN nor infinity: such a value is none.
QJsonValue number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Picks the conversion by the exact type held. A string goes through jsonText() because QJsonValue
// does not take a std::string, and a double through number(), so an optional holding NaN gives
// null just as an empty one does. An int or a bool is taken by QJsonValue directly.
template <typename T>
QJsonValue orNull(const std::optional<T>& value) {
    if (!value) return QJsonValue::Null;
    if constexpr (std::is_same_v<T, std::string>) {
        return jsonText(*value);
    } else if constexpr (std::is_same_v<T, double>) {
        return number(*value);
    } else {
        return QJsonValue(*value);
    }
}

// A value that is not finite keeps its place as null: {1.5, NaN, 3} becomes [1.5,null,3]. Dropping
// it would shift the later entries and break the pairing of seconds with degrees by index.
QJsonArray numbers(const std::vector<double>& values) {
    QJsonArray array;
    for (const double value : values) array.append(number(value));
    return array;
}

}  // namespace

QByteArray statusJson(const RemoteSnapshot& snapshot) {
    const RemoteSnapshot::Detector& detector = snapshot.detector;
    const RemoteSnapshot::Controller& controller = snapshot.controller;
    const RemoteSnapshot::Run& run = snapshot.run;
    const RemoteSnapshot::Health& health = snapshot.health;
    // The keys are what the page reads, so renaming one here changes the interface. QJsonObject
    // keeps its keys sorted, so the text does not follow the order written below. signalText
    // depends on signal: without a signal it is null, even if the text is filled. stage and step
    // are plain strings and give "" when empty, not null. The list of stages, the counts of ended
    // runs, the line counts and the keypad lock retries are not part of this document.
    const QJsonObject document{
        {"program", QJsonObject{{"name", "Kyrno"}, {"version", jsonText(snapshot.version)}}},
        {"time", jsonText(snapshot.time)},
        {"detector", QJsonObject{{"line", jsonText(lineStateName(detector.line))},
                                 {"signal", orNull(detector.signal)},
                                 {"signalText", detector.signal ? jsonText(detector.signalText)
                                                                : QJsonValue(QJsonValue::Null)},
                                 {"gain", orNull(detector.gain)},
                                 {"mode", orNull(detector.mode)},
                                 {"filter", orNull(detector.filter)},
                                 {"argon", orNull(detector.argon)},
                                 {"air", orNull(detector.air)},
                                 {"sampleTrap", orNull(detector.sampleTrap)}}},
        {"controller", QJsonObject{{"inUse", controller.inUse},
                                   {"line", jsonText(lineStateName(controller.line))},
                                   {"temperature", orNull(controller.temperature)},
                                   {"display", orNull(controller.display)},
                                   {"setPoint1", orNull(controller.setPoint1)},
                                   {"setPoint2", orNull(controller.setPoint2)}}},
        {"run", QJsonObject{{"active", run.active},
                            {"kind", orNull(run.kind)},
                            {"stage", jsonText(run.stage)},
                            {"step", jsonText(run.step)},
                            {"soakSecondsLeft", orNull(run.soakSecondsLeft)},
                            {"lamps", QJsonObject{{"soak", run.soakLamp},
                                                  {"sampleTrap", run.sampleTrapLamp},
                                                  {"hot", run.hotLamp}}}}},
        {"curve", QJsonObject{{"run", orNull(snapshot.curve.run)},
                              {"live", snapshot.curve.live},
                              {"seconds", numbers(snapshot.curve.seconds)},
                              {"degrees", numbers(snapshot.curve.degrees)}}},
        {"health", QJsonObject{{"verdict", jsonText(verdictName(health.verdict))},
                               {"runsJudged", health.runsJudged},
                               {"lastHeatingRate", orNull(health.lastHeatingRate)},
                               {"latestHeatingRate", orNull(health.latestHeatingRate)},
                               {"usualHeatingRate", orNull(health.usualHeatingRate)}}},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

}  // namespace kyrno::remote
