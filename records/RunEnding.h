#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "RunEvent.h"

namespace kyrno {

// How a run's lines tell its end, in either layout the record has had.
//
// Today each run ends with one "run end" line whose detail is its outcome. The first release
// wrote none: its runs ended with "end of analysis" (after a completed run, and after an aborted
// one once the heater had cooled), "abort" with its cause, or "error" with the controller's code.
// Read from those lines, a run gets the outcome the record writes today: the first abort's cause,
// else the first controller error, else "completed" once its analysis ended. A "run end" line,
// where there is one, says it in its own words.
class RunEnding {
public:
    // Takes one of the run's lines, in order. What follows the end of analysis other than the
    // run's "run end" is the link's, not the run's, and is not taken.
    void take(RunEvent event, std::string_view detail);
    // Adds what a later part of the same run took (a run that went on past midnight).
    void join(const RunEnding& later);

    // The run has an end of either layout: nothing more of it is to come.
    bool ended() const { return runEnd_ || analysisEnded_ || cause_ || error_; }
    // Its lines are over: after "run end", or after "end of analysis" but for the "run end" that
    // may follow it.
    bool closed() const { return runEnd_ || analysisEnded_; }
    bool runEnded() const { return runEnd_.has_value(); }
    // The outcome the history shows; the one given when the lines tell none.
    std::string outcome(std::string_view whenNone) const;

private:
    std::optional<std::string> runEnd_;
    bool analysisEnded_ = false;
    // The outcome of the first abort, and the code of the first controller error.
    std::optional<std::string> cause_;
    std::optional<std::string> error_;
};

}  // namespace kyrno
