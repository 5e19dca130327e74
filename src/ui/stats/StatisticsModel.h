#pragma once

#include "stats/StatsStore.h"

#include <QAbstractTableModel>

// The rows of the statistics window: "Filename", "Start" and "Finish". A name is shown
// readably; the name itself, which may hold bytes that are not UTF-8, is the FileNameRole.
class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FileNameRole = Qt::UserRole;

    explicit StatisticsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(QList<StatsStore::FileRow> rows);
    const QString& FileName(int row) const { return rows_[row].FileName; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<StatsStore::FileRow> rows_;
};
