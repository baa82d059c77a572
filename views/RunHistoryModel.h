#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QSortFilterProxyModel>

#include "RunHistory.h"

namespace kyrno {

// The runs of a history as table rows, one a run, in the history's order (oldest first). Shown
// values are display text; sorting uses the values themselves (Qt::UserRole).
class RunHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Started,
        Run,
        Kind,
        SetPoint1,
        SetPoint2,
        Soak,
        Outcome,
        ToSetPoint1,
        Peak,
        CoolDown,
        HeatingRate,
        ColumnCount
    };

    explicit RunHistoryModel(const RunHistory& history, QObject* parent = nullptr)
        : QAbstractTableModel(parent), history_(history) {}

    // The history was read again: every row anew.
    void reload();
    const RecordedRun& runAt(int row) const {
        return history_.runs()[static_cast<std::size_t>(row)];
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const RunHistory& history_;
};

// The rows shown: runs started within a range of days and, when one is chosen, of one outcome
// ("controller error" stands for each error code).
class RunHistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setDays(const QDate& first, const QDate& last);
    // Empty for every outcome.
    void setOutcome(const QString& outcome);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QDate first_;
    QDate last_;
    QString outcome_;
};

}  // namespace kyrno
