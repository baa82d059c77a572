#pragma once

#include "Time.h"

namespace kyrno {

// The sample trap on the controller's heater, as a first-order lag: the trap moves towards its
// target (the set point, or less when the heater cannot get that hot) at a rate proportional to
// the distance, (target - T) / kTimeConstant, but never faster than the heater heats or the trap
// cools. Far from the target it therefore moves in a straight line at the heating or cooling
// rate; within rate x kTimeConstant of it, it closes in exponentially. Time is passed in, so the
// model is the same in virtual and in real time; each change takes effect at the time it is
// given, and the trap's course before that stays as it was.
class TrapThermalModel {
public:
    static constexpr double kTimeConstantSeconds = 2.0;

    // A trap standing at its set point.
    TrapThermalModel(double degrees, TimePoint now)
        : temperature_(degrees), since_(now), setPoint_(degrees) {}

    // The temperature at a time not before the last change.
    double temperatureAt(TimePoint time) const;
    double setPoint() const { return setPoint_; }

    void setSetPoint(double degrees, TimePoint now);
    void setTemperature(double degrees, TimePoint now);
    // Rates in degrees per second; a negative rate counts as 0, a trap that does not move.
    void setHeatingRate(double degreesPerSecond, TimePoint now);
    void setCoolingRate(double degreesPerSecond, TimePoint now);
    // The hottest the heater can bring the trap: a weak or failing heater.
    void setHeaterLimit(double degrees, TimePoint now);

private:
    void advanceTo(TimePoint now);
    double target() const;

    double temperature_;
    TimePoint since_;
    double setPoint_;
    double heatingRate_ = 10.0;
    double coolingRate_ = 5.0;
    double heaterLimit_ = 1000.0;
};

}  // namespace kyrno
