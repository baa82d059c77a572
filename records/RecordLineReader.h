#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RunEvent.h"

namespace kyrno {

// One line of a run record as written: "2031-03-04T09:00:00.000+01:00,7,temperature,450.0,40.0,
// 312.5,". The time is kept as milliseconds since the epoch with the offset it was written at,
// so a day's times read back as the clock on the wall showed them.
struct RecordLine {
    std::int64_t epochMilliseconds = 0;
    int offsetSeconds = 0;
    // 0 for the link's lines before the first run.
    int run = 0;
    RunEvent event = RunEvent::Open;
    float setPoint1 = 0;
    float setPoint2 = 0;
    std::optional<float> temperature;
    std::string detail;
};

// The time of a record line: "YYYY-MM-DDTHH:MM:SS", an optional ".mmm", then "Z" or "+HH:MM" /
// "-HH:MM". False when the text is none of these or names no real moment.
bool parseRecordTime(std::string_view text, std::int64_t& epochMilliseconds, int& offsetSeconds);

// Walks the bytes of a day file line by line, as a spreadsheet reads CSV: a quoted field may hold
// separators, doubled quotes and line breaks. Never reads outside the bytes given.
class RecordLineReader {
public:
    enum class Result {
        Line,        // a whole line read into the line given
        Damaged,     // a whole line that is not a record line (an event none writes): skipped
        Incomplete,  // the bytes end in the middle of a line (one being written, or cut short)
        End,
    };

    explicit RecordLineReader(std::string_view bytes) : bytes_(bytes) {}

    // Reads the next line; call skipHeader() first, at the start of a file.
    Result next(RecordLine& line);
    // Whether the bytes begin with the run record's header line; moves past it when they do.
    bool skipHeader();
    // Where the last line read began and where the next begins, in bytes from the start.
    std::size_t lineBegin() const { return lineBegin_; }
    std::size_t position() const { return position_; }

private:
    // Splits the line at position_ into fields_; false when the bytes end before its line break.
    bool splitLine();

    static constexpr std::size_t kFields = 7;
    std::string_view bytes_;
    std::size_t position_ = 0;
    std::size_t lineBegin_ = 0;
    std::size_t fieldCount_ = 0;
    std::string_view fields_[kFields];
    // A quote closed in the middle of a field, or a field that does not read as its kind.
    bool malformed_ = false;
    // Quoted fields, their doubled quotes made single; fields_ may point into them.
    std::string unquoted_[kFields + 1];
};

}  // namespace kyrno
