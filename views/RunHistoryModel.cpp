/*
 * Presents recorded runs as table cells and narrows them by start day and outcome. The model keeps
 * no copy of the runs: each cell is read from the history when a view asks, so reload() has to
 * follow a change to the history. The filter goes past the cells and tests the run itself through
 * runAt(), so the display format of a date does not affect it.
 */
#include "RunHistoryModel.h"

#include <optional>

namespace kyrno {

namespace {

// A missing value gives an invalid QVariant, which leaves the cell blank instead of showing a
// false 0.
QVariant figure(const std::optional<double>& value, int decimals) {
    return value ? QVariant(QString::number(*value, 'f', decimals)) : QVariant();
}

// A missing value becomes -1, so in ascending order it comes before every value of zero or more.
QVariant sortValue(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant(-1.0);
}

}  // namespace

// With nothing cached here, the reset alone is enough: attached views and proxies drop their
// indexes and ask for the rows again.
void RunHistoryModel::reload() {
    beginResetModel();
    endResetModel();
}

// A valid parent is a cell, and cells of a flat table have no children.
int RunHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(history_.runs().size());
}

int RunHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const RecordedRun& run = runAt(index.row());
    // Converted to the optional type that figure() and sortValue() take; an absent peak stays
    // absent.
    const std::optional<double> peak =
        run.peakDegrees ? std::optional<double>(*run.peakDegrees) : std::nullopt;
    // Raw values for sorting: as text, "100" would come before "20".
    if (role == Qt::UserRole) {
        switch (index.column()) {
            case Started:
                // Milliseconds keep the order of runs started within the same second, which the
                // displayed time cannot tell apart.
                return run.started.toMSecsSinceEpoch();
            case Run:
                return run.run;
            case SetPoint1:
                return run.setPoint1;
            case SetPoint2:
                return run.setPoint2;
            case Soak:
                return sortValue(run.soakSeconds);
            case ToSetPoint1:
                return sortValue(run.secondsToSetPoint1);
            case Peak:
                return sortValue(peak);
            case CoolDown:
                return sortValue(run.coolDownSeconds);
            case HeatingRate:
                return sortValue(run.heatingRate);
            default:
                // Kind and Outcome have no number behind them and sort by their shown text.
                return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const bool text =
            index.column() == Kind || index.column() == Outcome || index.column() == Started;
        return QVariant::fromValue(Qt::AlignVCenter | (text ? Qt::AlignLeft : Qt::AlignRight));
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Started:
            return run.started.toString("yyyy-MM-dd HH:mm:ss");
        case Run:
            return run.run;
        case Kind:
            return QString::fromStdString(run.kind);
        case SetPoint1:
            return QString::number(run.setPoint1, 'f', 1);
        case SetPoint2:
            return QString::number(run.setPoint2, 'f', 1);
        case Soak:
            return figure(run.soakSeconds, 0);
        case Outcome:
            return QString::fromStdString(run.outcome);
        case ToSetPoint1:
            return figure(run.secondsToSetPoint1, 0);
        case Peak:
            return figure(peak, 1);
        case CoolDown:
            return figure(run.coolDownSeconds, 0);
        case HeatingRate:
            return figure(run.heatingRate, 2);
        default:
            return {};
    }
}

QVariant RunHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by section, so the titles must stay in the order of the Column enum.
    static const char* const kTitles[ColumnCount] = {
        "Started",   "Run",           "Kind",           "SP1",
        "SP2",       "Soak (s)",      "Outcome",        "To SP1 (s)",
        "Peak (°C)", "Cool-down (s)", "Heating (°C/s)",
    };
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

// An invalid date leaves its end of the range open; the rows are filtered again at once.
void RunHistoryFilter::setDays(const QDate& first, const QDate& last) {
    first_ = first;
    last_ = last;
    invalidateFilter();
}

void RunHistoryFilter::setOutcome(const QString& outcome) {
    outcome_ = outcome;
    invalidateFilter();
}

bool RunHistoryFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    // The cast is unchecked: the source model must be a RunHistoryModel.
    const auto* runs = static_cast<const RunHistoryModel*>(sourceModel());
    if (parent.isValid() || runs == nullptr) return false;
    const RecordedRun& run = runs->runAt(row);
    const QDate day = run.started.date();
    // Both end days are included, and only the start counts: a run begun at 23:59 on the last day
    // stays, even if it ends after midnight.
    if ((first_.isValid() && day < first_) || (last_.isValid() && day > last_)) return false;
    // Matched as a prefix, so "controller error" also keeps an outcome with a code after those
    // words.
    return outcome_.isEmpty() || QString::fromStdString(run.outcome).startsWith(outcome_);
}

}  // namespace kyrno
