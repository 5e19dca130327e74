/*
 * Serves a list of StatsStore rows to a Qt view as a flat three-column table; SetRows swaps the
 * whole list inside a model reset, so attached views drop their old indexes and read everything
 * again.
 */
#include "StatisticsModel.h"

#include "platform/os/FileNames.h"

void StatisticsModel::SetRows(QList<StatsStore::FileRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(rows_.size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    // A stale index past the end yields an empty value rather than reading outside rows_.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const StatsStore::FileRow& row = rows_[index.row()];
    // Answers for any column, giving the untouched name for lookups.
    if (role == FileNameRole)
        return row.FileName;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        // Worked out only for the rows on screen.
        return ReadableFileName(row.FileName);
    case 1:
        return row.Start;
    case 2:
        return row.Finish;
    }
    return {};
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only column headers carry text; rows get no vertical labels.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("Filename");
    case 1:
        return QStringLiteral("Start");
    case 2:
        return QStringLiteral("Finish");
    }
    return {};
}
