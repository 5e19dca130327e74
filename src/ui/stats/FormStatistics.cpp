/*
 * Builds the statistics window: a search box over a three-column table, over Refresh and Reset
 * buttons and a status bar, all sized from design pixels scaled by the primary screen's logical
 * DPI. Every search edit, Refresh and Reset goes through IstatistikGoster, which asks the store
 * for rows and hands them to the model. A double-click maps the selected row's stored file name to
 * an index in the music list and emits SongChosen. A store call may show a message box, and the
 * window can be closed and deleted meanwhile (WA_DeleteOnClose), so callers check a QPointer
 * before touching members afterwards.
 */
#include "FormStatistics.h"

#include "StatisticsModel.h"
#include "platform/shell/Dialogs.h"
#include "stats/StatsStore.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Design pixels, always passed through Scaled before use: at 144 logical DPI scale_ is 1.5 and the
// 121-pixel button becomes qRound(181.5) = 182.
constexpr int TopPanelHeight = 30;
constexpr int BottomPanelHeight = 40;
constexpr int ButtonWidth = 121;
constexpr int ButtonHeight = 37;
constexpr int CountColumnWidth = 60;

// The reporter keeps only the dialogs, which outlive the window: a window closed while its
// message is open is gone when the message returns.
StatsStore::ErrorReporter Reporter(Dialogs& dialogs) {
    return [&dialogs](const QString& message) {
        dialogs.MessageBox(QStringLiteral("Exception raised with message: ") + message, QString(),
                           Dialogs::Icon::None);
    };
}

QFont DesignFont(int pixels) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFormStatistics::TFormStatistics(StatsStore& store, Dialogs& dialogs, const QStringList& musicList,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), dialogs_(dialogs), musicList_(musicList),
      model_(new StatisticsModel(this)) {
    setObjectName(QStringLiteral("FormStatistics"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Statistics"));
    // With no primary screen scale_ stays 1.0 and the design sizes are used as they are.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale_ = screen->logicalDotsPerInch() / DesignDpi;
    // Set before the rows are sized below, so the row height follows this scaled font.
    setFont(DesignFont(Scaled(11)));

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(Scaled(TopPanelHeight));
    Edit1 = new QLineEdit(panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(DesignFont(Scaled(13)));
    auto* top = new QHBoxLayout(panel1);
    top->setContentsMargins(Scaled(2), Scaled(2), Scaled(2), Scaled(2));
    top->addWidget(Edit1);

    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model_);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    // Fixed row heights: nothing is measured per row, however many names the table holds.
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + Scaled(4));
    QHeaderView* columns = ListView1->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Column 0 takes whatever width is left; the model reports three columns even with no rows, so
    // sections 1 and 2 exist to be sized here.
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    columns->resizeSection(1, Scaled(CountColumnWidth));
    columns->resizeSection(2, Scaled(CountColumnWidth));

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFixedHeight(Scaled(BottomPanelHeight));
    // Buttons are placed by absolute geometry inside the fixed-height panel, not by a layout;
    // Reset starts at 4 + 121 + 4 = 129 design pixels, one gap right of Refresh.
    const auto makeButton = [this, panel2](const char* name, const QString& text, int left) {
        auto* button = new QPushButton(text, panel2);
        button->setObjectName(QLatin1String(name));
        button->setFont(DesignFont(Scaled(16)));
        button->setGeometry(Scaled(left), Scaled(1), Scaled(ButtonWidth), Scaled(ButtonHeight));
        return button;
    };
    Button1 = makeButton("Button1", QStringLiteral("Refresh"), 4);
    Button2 = makeButton("Button2", QStringLiteral("Reset"), 4 + ButtonWidth + 4);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(panel2);
    layout->addWidget(StatusBar1);

    connect(Edit1, &QLineEdit::textChanged, this, &TFormStatistics::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TFormStatistics::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormStatistics::Button2Click);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TFormStatistics::ListView1DblClick);

    resize(Scaled(DesignWidth), Scaled(DesignHeight));
    // Must follow resize, since the centring reads width() and height().
    CentreOnScreen();
    // Empty text fills the table with every row.
    IstatistikGoster(QString());
}

int TFormStatistics::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

void TFormStatistics::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Uses the screen's full geometry: on 1920x1080 a 554x398 window moves to (683, 341).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TFormStatistics::IstatistikGoster(const QString& dosyaadi) {
    const QPointer<TFormStatistics> alive(this);
    auto rows = store_.Files(dosyaadi, Reporter(dialogs_));
    if (!alive)
        return;
    // A result that tests false (a failed query) shows as an empty table rather than keeping the
    // old rows.
    model_->SetRows(rows ? std::move(*rows) : QList<StatsStore::FileRow>());
}

void TFormStatistics::Edit1Change() {
    IstatistikGoster(Edit1->text());
}

void TFormStatistics::Button1Click() {
    // Same query as typing, so Refresh shows plays counted since the last query.
    IstatistikGoster(Edit1->text());
}

void TFormStatistics::Button2Click() {
    const QPointer<TFormStatistics> alive(this);
    // A window closed while the question was open takes the question with it.
    if (!dialogs_.AskYesNo(QStringLiteral("Reset all statistics?")) || !alive)
        return;
    store_.Reset(Reporter(dialogs_));
    if (!alive)
        return;
    // clear() fires textChanged, and so a query, only when the box held text; the call below shows
    // the emptied table even when the box was already empty.
    Edit1->clear();
    if (alive)
        IstatistikGoster(Edit1->text());
}

void TFormStatistics::ListView1DblClick() {
    // Single selection, so at most one row; the raw stored name, not its readable form, is what is
    // matched against paths.
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const qint64 index = FirstPathEndingWith(musicList_, model_->FileName(selected.first().row()));
    if (index >= 0)
        Q_EMIT SongChosen(index);
}

qint64 TFormStatistics::FirstPathEndingWith(const QStringList& paths, const QString& name) {
    if (name.isEmpty())
        return -1;
    // A linear scan in list order: when several paths end with the name, the lowest index wins.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        if (!path.endsWith(name))
            continue;
        // A name whose first unit is a low surrogate (a byte that was not UTF-8) does not end
        // a path where that unit is the second half of a character.
        const qsizetype start = path.size() - name.size();
        if (start > 0 && name.front().isLowSurrogate() && path[start - 1].isHighSurrogate())
            continue;
        return i;
    }
    return -1;
}
