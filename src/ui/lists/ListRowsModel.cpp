#include "ListRowsModel.h"

#include "platform/os/FileNameBytes.h"
#include "platform/os/FileNames.h"
#include "platform/os/FileStatus.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace {

constexpr qint64 NotRead = std::numeric_limits<qint64>::min();
constexpr qint64 NoFile = NotRead + 1;

// Whether a path holds a byte that is not UTF-8 (FileNameBytes.h), which shows as another
// character than the one it is kept as.
bool HasByteEscapes(const QString& path) {
    bool afterHigh = false;
    for (const QChar c : path) {
        if (!afterHigh && FileNameBytes::IsEscape(c.unicode()))
            return true;
        afterHigh = FileNameBytes::IsHighSurrogate(c.unicode());
    }
    return false;
}

// The text a row shows for a path; filter and name sort work on what people see.
QString ShownText(const QString& path) {
    return HasByteEscapes(path) ? ReadableFileName(path) : path;
}

char16_t UpperAToZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

int CompareNames(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperAToZ(a[i].unicode()), y = UpperAToZ(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// How far apart, in milliseconds, two times must be for the format to show them differently:
// its finest field outside quoted text.
qint64 PrecisionOf(const QString& format) {
    qint64 precision = 24 * 3600 * 1000;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'z')
            precision = std::min<qint64>(precision, 1);
        else if (c == u's')
            precision = std::min<qint64>(precision, 1000);
        else if (c == u'm')
            precision = std::min<qint64>(precision, 60 * 1000);
        else if (c == u'h' || c == u'H')
            precision = std::min<qint64>(precision, 3600 * 1000);
    }
    return precision;
}

qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

ListRowsModel::ListRowsModel(QStringList headers, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), locale_(locale),
      dateFormat_(locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                  locale.timeFormat(QLocale::ShortFormat)),
      datePrecision_(PrecisionOf(dateFormat_)) {}

void ListRowsModel::SetHeaders(QStringList headers) {
    beginResetModel();
    headers_ = std::move(headers);
    endResetModel();
}

void ListRowsModel::Show(const QStringList& list, const QString& filter) {
    beginResetModel();
    // The same list keeps the file times already read: a date-sorted filter would otherwise
    // read every file again at each key typed.
    if (list_ != list) {
        list_ = list;
        times_.assign(size_t(list_.size()), NotRead);
    }
    rows_.clear();
    if (filter.isEmpty()) {
        rows_.resize(size_t(list_.size()));
        std::iota(rows_.begin(), rows_.end(), 0);
    } else {
        for (int i = 0; i < list_.size(); ++i)
            if (ShownText(list_[i]).contains(filter, Qt::CaseInsensitive))
                rows_.push_back(i);
    }
    if (sorted_)
        SortRows();
    endResetModel();
}

bool ListRowsModel::Shows(const QStringList& list) const {
    return qsizetype(rows_.size()) == list_.size() && list_ == list;
}

void ListRowsModel::Sort(int column, bool descending) {
    sorted_ = true;
    sortColumn_ = column;
    descending_ = descending;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> entryBefore;
    entryBefore.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        entryBefore.push_back(rows_[size_t(index.row())]);
    SortRows();
    // The selection and the current row stay with their entries.
    std::vector<int> rowOfEntry(size_t(list_.size()), -1);
    for (size_t row = 0; row < rows_.size(); ++row)
        rowOfEntry[size_t(rows_[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfEntry[size_t(entryBefore[size_t(i)])], before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListRowsModel::SortRows() {
    // From list order, so that equal rows stand as they do in the list.
    std::sort(rows_.begin(), rows_.end());
    const bool descending = descending_;
    if (sortColumn_ == DateColumn && headers_.size() > DateColumn) {
        std::vector<qint64> keys(size_t(list_.size()), std::numeric_limits<qint64>::min());
        // The local time's offset changes only at quarter hours (the zones' rules since the
        // 1970s); asked once per quarter it costs far less than once per file.
        constexpr qint64 Quarter = 15 * 60 * 1000;
        std::unordered_map<qint64, qint64> offsets;
        for (const int entry : rows_) {
            const qint64 time = TimeOf(entry);
            if (time == NoFile)
                continue;
            const qint64 quarter = FloorDiv(time, Quarter);
            auto [at, added] = offsets.try_emplace(quarter, 0);
            if (added)
                at->second = qint64(QDateTime::fromMSecsSinceEpoch(quarter * Quarter).offsetFromUtc()) * 1000;
            // Compared as the texts show them: local time, cut to the format's precision.
            keys[size_t(entry)] = FloorDiv(time + at->second, datePrecision_);
        }
        std::stable_sort(rows_.begin(), rows_.end(), [&keys, descending](int a, int b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
        return;
    }
    std::vector<QString> keys(size_t(list_.size()));
    for (const int entry : rows_)
        keys[size_t(entry)] = ShownText(list_[entry]);
    std::stable_sort(rows_.begin(), rows_.end(), [&keys, descending](int a, int b) {
        const int order = CompareNames(keys[size_t(a)], keys[size_t(b)]);
        return descending ? order > 0 : order < 0;
    });
}

qint64 ListRowsModel::TimeOf(int entry) const {
    qint64& time = times_[size_t(entry)];
    if (time == NotRead)
        time = LastWriteTime(list_[entry]).value_or(NoFile);
    return time;
}

QString ListRowsModel::PathAt(int row) const {
    return list_[rows_[size_t(row)]];
}

QStringList ListRowsModel::ShownPaths() const {
    QStringList paths;
    paths.reserve(qsizetype(rows_.size()));
    for (const int entry : rows_)
        paths.append(list_[entry]);
    return paths;
}

QString ListRowsModel::DateText(int row) const {
    const qint64 time = TimeOf(rows_[size_t(row)]);
    if (time == NoFile)
        return {};
    return locale_.toString(QDateTime::fromMSecsSinceEpoch(time), dateFormat_);
}

int ListRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= rows_.size())
        return {};
    if (index.column() == NameColumn)
        return ShownText(PathAt(index.row()));
    if (index.column() == DateColumn)
        return DateText(index.row());
    return {};
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return {};
}

Qt::ItemFlags ListRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
