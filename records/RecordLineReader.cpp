/*
 * Reads run records from comma-separated text held in memory, one line for each call to next.
 * splitLine cuts the line into fields and moves position_ past it, then next converts the fields
 * and rejects the line if one does not fit. A damaged line is therefore already behind the reader,
 * and the following call goes on with the line after it. Fields are views, either into the source
 * bytes or into the unquoted_ buffers, which the next split overwrites. skipHeader belongs before
 * the first call to next, as the header would otherwise be read as a record.
 */
#include "RecordLineReader.h"

#include <charconv>
#include <cmath>

#include "RunRecord.h"

namespace kyrno {

namespace {

// Digits at a place in the text, as a number; false when any is not a digit.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // The caller must have checked that the text reaches at + count; there is no bounds check
    // here.
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, so the leap day falls at the end and the month lengths follow
    // one formula. January and February belong to the year before: 1970-01-01 becomes day 306 of
    // year 1969, which is day 719468 of the count and gives 0.
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Where the unquoted text from a place ends: at a separator or a line break; npos when the bytes
// end first. One pass, where find_first_of tries every byte against each of the two in turn.
std::size_t fieldEnd(std::string_view bytes, std::size_t at) {
    for (; at < bytes.size(); ++at) {
        if (bytes[at] == ',' || bytes[at] == '\n') return at;
    }
    return std::string_view::npos;
}

bool parseInt(std::string_view text, int& value) {
    // from_chars takes no leading space or plus sign and fails on empty text. The end check
    // refuses trailing characters, so "12x" is no number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseFloat(std::string_view text, float& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which are no usable reading.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

// Takes a date and time with an optional fraction and a required zone, Z or an offset such as
// +05:30. The outputs may have been changed even when it returns false.
bool parseRecordTime(std::string_view text, std::int64_t& epochMilliseconds, int& offsetSeconds) {
    // 20 characters is the shortest form, whole seconds with Z, so the fixed positions below and
    // text[19] can be read without further checks.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) ||
        !digits(text, 17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    std::size_t at = 19;
    int milliseconds = 0;
    if (text[at] == '.') {
        // Tenths, hundredths or thousandths; finer parts are dropped.
        std::size_t end = ++at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at) return false;
        // The first digit counts hundreds of milliseconds: .5 gives 500 and .1239 gives 123.
        int scale = 100;
        for (std::size_t i = at; i < end && i < at + 3; ++i, scale /= 10) {
            milliseconds += (text[i] - '0') * scale;
        }
        at = end;
    }
    offsetSeconds = 0;
    // After a fraction with no zone behind it, at equals the size; both length tests then fail
    // before text[at] is read.
    if (at == text.size() - 1 && text[at] == 'Z') {
        // UTC
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') &&
               text[at + 3] == ':') {
        int offsetHours = 0, offsetMinutes = 0;
        if (!digits(text, at + 1, 2, offsetHours) || !digits(text, at + 4, 2, offsetMinutes) ||
            offsetHours > 14 || offsetMinutes > 59) {
            return false;
        }
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (text[at] == '-' ? -1 : 1);
    } else {
        return false;
    }
    // The offset is subtracted to reach UTC: 1970-01-02T01:00:00.5+01:00 gives 86400 s, so
    // 86400500 ms. The milliseconds are added last and count forward before 1970 too: half a
    // second before the epoch is -1000 + 500.
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetSeconds;
    epochMilliseconds = seconds * 1000 + milliseconds;
    return true;
}

// Accepts the header with either line ending. On false the position stays where it was.
bool RecordLineReader::skipHeader() {
    const std::string_view header = RunRecord::kHeader;
    std::size_t end = bytes_.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = bytes_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line != header) return false;
    position_ = end + 1;
    return true;
}

// Returns false when the bytes end before the line break, leaving position_ at the start of the
// line. A line that is complete but badly quoted returns true with malformed_ set, so that it is
// passed over as a whole.
bool RecordLineReader::splitLine() {
    fieldCount_ = 0;
    malformed_ = false;
    const std::size_t size = bytes_.size();
    std::size_t at = position_;
    while (true) {
        std::string_view field;
        if (at < size && bytes_[at] == '"') {
            // Each field has its own buffer, so filling one leaves the views of the others valid.
            // Fields beyond kFields share the spare last one, since they are only counted.
            std::string& text = unquoted_[fieldCount_ < kFields ? fieldCount_ : kFields];
            text.clear();
            ++at;
            while (true) {
                // Only a quote ends this search, so commas and line breaks inside quotes stay part
                // of the text.
                const std::size_t quote = bytes_.find('"', at);
                if (quote == std::string_view::npos) return false;
                text.append(bytes_.substr(at, quote - at));
                at = quote + 1;
                // A doubled quote stands for one quote character: "a ""b""" reads as a "b".
                if (at < size && bytes_[at] == '"') {
                    text += '"';
                    ++at;
                    continue;
                }
                break;
            }
            field = text;
            if (at < size && bytes_[at] == '\r' && at + 1 < size && bytes_[at + 1] == '\n') ++at;
            if (at < size && bytes_[at] != ',' && bytes_[at] != '\n') {
                // Text after the closing quote spoils the line, but splitting goes on to find
                // where the line ends.
                malformed_ = true;
                at = fieldEnd(bytes_, at);
            }
        } else {
            const std::size_t end = fieldEnd(bytes_, at);
            if (end == std::string_view::npos) return false;
            field = bytes_.substr(at, end - at);
            // A carriage return is dropped only as part of the line ending; before a comma it
            // stays in the field.
            if (bytes_[end] == '\n' && !field.empty() && field.back() == '\r') {
                field.remove_suffix(1);
            }
            at = end;
        }
        if (at == std::string_view::npos || at >= size) return false;
        if (fieldCount_ < kFields) fields_[fieldCount_] = field;
        // Surplus fields are counted too, so next can refuse a line that has too many. A blank
        // line counts as one empty field and is refused as well.
        ++fieldCount_;
        ++at;
        if (bytes_[at - 1] == '\n') {
            position_ = at;
            return true;
        }
    }
}

RecordLineReader::Result RecordLineReader::next(RecordLine& line) {
    if (position_ >= bytes_.size()) return Result::End;
    lineBegin_ = position_;
    if (!splitLine()) {
        // An unfinished last line is reported once, and the next call returns End. lineBegin_
        // still tells where it began.
        position_ = bytes_.size();
        return Result::Incomplete;
    }
    // From here on a refused line may have filled part of the record, so the caller may use it
    // only when the result is Line.
    if (malformed_ || fieldCount_ != kFields) return Result::Damaged;
    if (!parseRecordTime(fields_[0], line.epochMilliseconds, line.offsetSeconds) ||
        !parseInt(fields_[1], line.run) || line.run < 0 ||
        !parseFloat(fields_[3], line.setPoint1) || !parseFloat(fields_[4], line.setPoint2)) {
        return Result::Damaged;
    }
    // An empty field means there was no reading; text that is not a finite number makes the line
    // damaged.
    if (fields_[5].empty()) {
        line.temperature.reset();
    } else {
        float degrees = 0;
        if (!parseFloat(fields_[5], degrees)) return Result::Damaged;
        line.temperature = degrees;
    }
    const std::optional<RunEvent> event = eventOf(fields_[2]);
    if (!event) return Result::Damaged;
    line.event = *event;
    // Copied, because the view may point into a buffer that the next call overwrites.
    line.detail.assign(fields_[6]);
    return Result::Line;
}

}  // namespace kyrno
