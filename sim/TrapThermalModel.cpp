/*
 * Works out the trap's temperature directly from the last stored temperature and its time, without
 * stepping through the time between. Each setter first moves that stored point up to now under the
 * old settings and then makes its change, so a new rate or target never alters the course already
 * run.
 */
#include "TrapThermalModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kyrno {

double TrapThermalModel::target() const {
    return std::min(setPoint_, heaterLimit_);
}

// From 20 towards 100 at 10 degrees per second, the lag takes over 20 degrees short of the target:
// 60 degrees take 6 s, and at 8 s the result is 100 - 20/e, about 92.6.
double TrapThermalModel::temperatureAt(TimePoint time) const {
    double seconds = std::max(0.0, std::chrono::duration<double>(time - since_).count());
    const double target = this->target();
    const double direction = target >= temperature_ ? 1.0 : -1.0;
    const double rate = direction > 0 ? heatingRate_ : coolingRate_;
    double distance = std::abs(target - temperature_);
    // A zero rate must leave here, before the division by it below.
    if (rate <= 0.0 || distance == 0.0) return temperature_;

    // Straight at the rate until the lag's own speed, distance / time constant, falls below it.
    const double lagFrom = rate * kTimeConstantSeconds;
    if (distance > lagFrom) {
        const double straight = (distance - lagFrom) / rate;
        if (seconds <= straight) return temperature_ + direction * rate * seconds;
        seconds -= straight;
        distance = lagFrom;
    }
    return target - direction * distance * std::exp(-seconds / kTimeConstantSeconds);
}

void TrapThermalModel::advanceTo(TimePoint now) {
    temperature_ = temperatureAt(now);
    // A time earlier than the stored one does not move it back.
    since_ = std::max(since_, now);
}

void TrapThermalModel::setSetPoint(double degrees, TimePoint now) {
    advanceTo(now);
    setPoint_ = degrees;
}

void TrapThermalModel::setTemperature(double degrees, TimePoint now) {
    advanceTo(now);
    temperature_ = degrees;
}

void TrapThermalModel::setHeatingRate(double degreesPerSecond, TimePoint now) {
    advanceTo(now);
    heatingRate_ = std::max(0.0, degreesPerSecond);
}

void TrapThermalModel::setCoolingRate(double degreesPerSecond, TimePoint now) {
    advanceTo(now);
    coolingRate_ = std::max(0.0, degreesPerSecond);
}

void TrapThermalModel::setHeaterLimit(double degrees, TimePoint now) {
    advanceTo(now);
    heaterLimit_ = degrees;
}

}  // namespace kyrno
