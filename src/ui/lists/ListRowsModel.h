#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>
#include <vector>

// The rows of a list window: the entries of one of the player's path lists, all of them or
// those a filter lets through, in list order or sorted. It keeps a copy of the list it shows,
// which shares the list's data until either changes, so taking it costs nothing and telling
// whether the list changed is usually one comparison of two pointers. A row's date text is
// read from the file only when a view asks for it, so a hundred thousand rows open at once.
// Thread: the GUI thread.
class ListRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int NameColumn = 0;
    static constexpr int DateColumn = 1;

    // headers: one per column; with a single column there is no date. The date texts use the
    // locale's short date, a blank and its short time.
    ListRowsModel(QStringList headers, const QLocale& locale, QObject* parent = nullptr);

    void SetHeaders(QStringList headers);

    // Shows the entries of list whose text as shown contains filter, letter case aside (all
    // of them for an empty filter). Once sorted, the new rows take their places at once.
    void Show(const QStringList& list, const QString& filter = {});
    // Whether the rows are the whole of list, entry for entry, whatever their order.
    bool Shows(const QStringList& list) const;

    // By name: letter case ignored for a to z only, every other character by its UTF-16 code.
    // By date: the file times, at the precision the date texts show; a path with no file
    // comes first. Equal rows keep their list order.
    void Sort(int column, bool descending);

    // The path a row stands for, unchanged from the list.
    QString PathAt(int row) const;
    // The paths of all rows, in the order shown.
    QStringList ShownPaths() const;
    // The last-write time of the row's file as the locale writes it; empty when no file is there.
    QString DateText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The time of the list's entry at entry, read once while the list stays the same.
    qint64 TimeOf(int entry) const;
    // Puts rows_ in the order of the current sort.
    void SortRows();

    QStringList headers_;
    QLocale locale_;
    QString dateFormat_;
    qint64 datePrecision_;              // milliseconds the date text shows apart
    QStringList list_;                  // the list as last shown
    std::vector<int> rows_;             // entries of list_, in the order shown
    mutable std::vector<qint64> times_; // per entry of list_; NotRead until a view asks
    bool sorted_ = false;
    int sortColumn_ = NameColumn;
    bool descending_ = false;
};
