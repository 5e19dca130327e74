/*
 * Shows one of the player's four path lists in a table window, filled through a ListRowsModel.
 * Open builds the window, fills it at once by calling its view's timer slot, then starts that
 * timer; each one-second tick passes the list, read through links_, to RefreshFrom. Column clicks
 * sort the model, and the filter box refilters the source files. A double-click plays the selected
 * file by its index in the source list, and the export button writes the shown paths. The
 * favorites menu deletes, reloads or edits favorites through links_. Each window deletes itself
 * when closed.
 */
#include "ListForm.h"

#include "lists/Favorites.h"
#include "platform/os/FileStatus.h"
#include "platform/os/GipError.h"
#include "platform/os/TextLineFile.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/Shell.h"
#include "playback/PlayerState.h"
#include "ui/lists/ListRowsModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sizes in pixels at 96 dots per inch; every use goes through Scaled.
constexpr qreal DesignDpi = 96;
constexpr int DesignWidth = 442;
constexpr int DesignHeight = 439;
constexpr int FilterPanelHeight = 30;
constexpr int FilterMargin = 3;
constexpr int ButtonPanelHeight = 40;
constexpr int ButtonWidth = 205;
constexpr int ButtonHeight = 37;
constexpr int DateColumnWidth = 150;

// Filter string of the export save dialog.
QString ExportFilter() {
    return QStringLiteral("Text File (*.txt)");
}

} // namespace

// Tries the four views in turn against TitleOf with an exact, case-sensitive comparison; any other
// title, the empty one included, gives nothing.
std::optional<TListForm::View> TListForm::ViewTitled(const QString& title) {
    for (const View view : {View::SourceFiles, View::PlayHistory, View::Favorites, View::Errors})
        if (TitleOf(view) == title)
            return view;
    return std::nullopt;
}

QString TListForm::TitleOf(View view) {
    switch (view) {
    case View::SourceFiles:
        return QStringLiteral("Source Files");
    case View::PlayHistory:
        return QStringLiteral("Play History");
    case View::Favorites:
        return QStringLiteral("Favorites");
    case View::Errors:
        return QStringLiteral("Error List");
    }
    // Reached only for a value outside the enum.
    return {};
}

// Private: windows come only from Open, which sets the title, starts the timer and shows the
// window; the constructor only builds the widgets.
TListForm::TListForm(View view, const ListWindowLinks& links, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(view), links_(links) {
    setObjectName(QStringLiteral("ListForm"));
    // Closing deletes the form, so a pointer Open returned dangles afterwards; the slots that run
    // dialogs or playback guard against that.
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
}

// The factor is read from the primary screen at each call: at 120 dots per inch it is 1.25, so
// DesignWidth 442 gives qRound(552.5) = 553.
int TListForm::Scaled(int designPixels) const {
    qreal scale = 1;
    // Laid out for 96 dots per inch, as the control window is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale = screen->logicalDotsPerInch() / DesignDpi;
    return qRound(designPixels * scale);
}

// Stacks the filter panel, table, button panel and status bar top to bottom without margins; only
// the table has a stretch factor, so it takes all the height the fixed-height panels leave.
void TListForm::FormCreate() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(Scaled(FilterPanelHeight));
    auto* filterLayout = new QHBoxLayout(Panel2);
    const int margin = Scaled(FilterMargin);
    filterLayout->setContentsMargins(margin, margin, margin, margin);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QFont filterFont = Edit1->font();
    filterFont.setPointSize(10);
    Edit1->setFont(filterFont);
    filterLayout->addWidget(Edit1);
    // Hidden for every view; Open shows it for the source files only.
    Panel2->hide();
    layout->addWidget(Panel2);

    // The locale's date and time formats are taken once, here.
    rows_ = new ListRowsModel({QStringLiteral("Filename"), QStringLiteral("Date Modified")}, QLocale(), this);
    ListBox1 = new QTableView(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setModel(rows_);
    ListBox1->setShowGrid(true);
    // Single selection of whole rows is what SelectedPath relies on: it takes the first selected
    // row as the only one.
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setWordWrap(false);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of one fixed height: the view then asks only for the rows it shows, however many.
    QHeaderView* rowsHeader = ListBox1->verticalHeader();
    rowsHeader->hide();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's line height plus 4 design pixels.
    rowsHeader->setDefaultSectionSize(ListBox1->fontMetrics().height() + Scaled(4));
    QHeaderView* header = ListBox1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The name column takes whatever width the fixed date column leaves, so with the horizontal
    // scroll bar off the table always fits its width.
    header->setSectionResizeMode(ListRowsModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ListRowsModel::DateColumn, QHeaderView::Fixed);
    header->resizeSection(ListRowsModel::DateColumn, Scaled(DateColumnWidth));
    layout->addWidget(ListBox1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(Scaled(ButtonPanelHeight));
    auto* buttonLayout = new QHBoxLayout(Panel1);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("Export to File..."), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(Scaled(ButtonWidth), Scaled(ButtonHeight));
    QFont buttonFont = BitBtn1->font();
    buttonFont.setPointSize(12);
    BitBtn1->setFont(buttonFont);
    buttonLayout->addWidget(BitBtn1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(Panel1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    // Built for every view but reachable only in the favorites view, where Open routes the context
    // menu request to it.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    DeletefromFavorites1 = PopupMenu1->addAction(QStringLiteral("Delete from Favorites"));
    DeletefromFavorites1->setObjectName(QStringLiteral("DeletefromFavorites1"));
    PopupMenu1->addSeparator();
    GotoFileLocation1 = PopupMenu1->addAction(QStringLiteral("Go to File Location"));
    GotoFileLocation1->setObjectName(QStringLiteral("GotoFileLocation1"));
    Editfavoritestxt1 = PopupMenu1->addAction(QStringLiteral("Edit favorites.txt"));
    Editfavoritestxt1->setObjectName(QStringLiteral("Editfavoritestxt1"));
    Refresh1 = PopupMenu1->addAction(QStringLiteral("Refresh"));
    Refresh1->setObjectName(QStringLiteral("Refresh1"));

    // All four get the same one-second interval and none starts here; Open starts only the one
    // belonging to the view.
    int number = 1;
    for (QTimer* timer : {&Timer1, &Timer2, &Timer3, &Timer4}) {
        timer->setParent(this);
        timer->setObjectName(QStringLiteral("Timer%1").arg(number++));
        timer->setInterval(1000);
    }

    connect(&Timer1, &QTimer::timeout, this, &TListForm::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TListForm::Timer2Timer);
    connect(&Timer3, &QTimer::timeout, this, &TListForm::Timer3Timer);
    connect(&Timer4, &QTimer::timeout, this, &TListForm::Timer4Timer);
    connect(Edit1, &QLineEdit::textChanged, this, &TListForm::Edit1Change);
    connect(header, &QHeaderView::sectionClicked, this, &TListForm::ListBox1ColumnClick);
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TListForm::ListBox1DblClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TListForm::BitBtn1Click);
    connect(DeletefromFavorites1, &QAction::triggered, this, &TListForm::DeletefromFavorites1Click);
    connect(GotoFileLocation1, &QAction::triggered, this, &TListForm::GotoFileLocation1Click);
    connect(Editfavoritestxt1, &QAction::triggered, this, &TListForm::Editfavoritestxt1Click);
    connect(Refresh1, &QAction::triggered, this, &TListForm::Refresh1Click);

    // Resized before moving so that rect() is the final size when the window is centred.
    resize(Scaled(DesignWidth), Scaled(DesignHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Each case calls the timer slot once before starting the timer, so the window is filled when it
// shows rather than a second later.
TListForm* TListForm::Open(View view, const ListWindowLinks& links, QWidget* parent) {
    auto* form = new TListForm(view, links, parent);
    form->setWindowTitle(TitleOf(view));
    switch (view) {
    case View::SourceFiles:
        form->Timer3Timer();
        form->Timer3.start();
        form->Panel2->show();
        break;
    case View::PlayHistory:
        form->Timer1Timer();
        form->Timer1.start();
        break;
    case View::Favorites:
        // The request gives a point in viewport coordinates, which is mapped to the screen for the
        // popup.
        form->ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(form->ListBox1, &QWidget::customContextMenuRequested, form, [form](const QPoint& at) {
            form->PopupMenu1->popup(form->ListBox1->viewport()->mapToGlobal(at));
        });
        form->Timer2Timer();
        form->Timer2.start();
        break;
    case View::Errors:
        // With one header the model has one column, so no dates are read or shown; the name column
        // is set to stretch so it fills the width.
        form->rows_->SetHeaders({QStringLiteral("Error")});
        form->ListBox1->horizontalHeader()->setSectionResizeMode(ListRowsModel::NameColumn,
                                                                 QHeaderView::Stretch);
        form->Timer4Timer();
        form->Timer4.start();
        break;
    }
    form->show();
    return form;
}

void TListForm::RefreshFrom(const QStringList& list) {
    // Only a changed list rebuilds the rows, so the selection and the scroll position survive.
    if (!rows_->Shows(list))
        rows_->Show(list);
}

// Each timer slot passes its view's list to RefreshFrom; they are also called directly wherever a
// refresh is needed at once.
void TListForm::Timer1Timer() {
    RefreshFrom(links_.state->PlayHistoryList);
}

void TListForm::Timer2Timer() {
    RefreshFrom(links_.favorites->FavoritesList);
}

void TListForm::Timer3Timer() {
    RefreshFrom(links_.state->MusicList);
}

void TListForm::Timer4Timer() {
    RefreshFrom(links_.state->ErrorList);
}

// Connected in every view, though the box is visible only for the source files.
void TListForm::Edit1Change() {
    const QString text = Edit1->text();
    // Clearing the filter returns to the live list. RefreshFrom rebuilds, because a filtered
    // model's row count differs from the list's, e.g. 3 rows shown from 10 entries. A filter that
    // matched every entry leaves nothing to rebuild, and the timer runs again.
    if (text.isEmpty()) {
        Timer3Timer();
        Timer3.start();
        return;
    }
    // A filtered view stands still: a new scan shows at the next change of the filter.
    Timer3.stop();
    // Refiltered from the current list at each change; the model reapplies any sort already
    // chosen.
    rows_->Show(links_.state->MusicList, text);
}

void TListForm::ListBox1ColumnClick(int column) {
    // The first click on "Filename" sorts from Z to A: column 0 counts as sorted already.
    if (column == SortedColumn) {
        Descending = !Descending;
    } else {
        SortedColumn = column;
        Descending = false;
    }
    // Example: clicking Date gives column 1 ascending, Date again descending, then Filename
    // ascending by name; the header's indicator is shown from the first click on.
    rows_->Sort(SortedColumn, Descending);
    QHeaderView* header = ListBox1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(SortedColumn, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::optional<QString> TListForm::SelectedPath() const {
    // selectedRows reports view rows, which PathAt maps through the model's sort and filter to the
    // path as stored in the list.
    const QModelIndexList selected = ListBox1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return rows_->PathAt(selected.first().row());
}

void TListForm::ShowError(const QString& text) {
    // Shown with an empty title.
    links_.dialogs->MessageBox(text, QString(), Dialogs::Icon::Error);
}

void TListForm::ListBox1DblClick() {
    const std::optional<QString> path = SelectedPath();
    if (!path)
        return;
    // A dialog or the song's start runs events, in which this window may be closed.
    const QPointer<TListForm> alive(this);
    // A GipError from the existence check or the play callback is reported below. indexOf needs
    // the path exactly as stored in the source list, and play receives that list's index, not the
    // table row.
    try {
        if (!FileExistsAt(*path)) {
            links_.dialogs->MessageBox(QStringLiteral("File doesn't exist!"), QStringLiteral("ERROR"),
                                       Dialogs::Icon::Error);
        } else if (const qsizetype index = links_.state->MusicList.indexOf(*path); index >= 0) {
            // A favorite outside the source folder is in no list to play from: nothing happens.
            if (links_.play)
                links_.play(index);
        }
    } catch (const GipError& error) {
        // The window may be gone by now; the error then goes unreported.
        if (alive)
            ShowError(error.message());
    }
    // A play history window shows the new song at once.
    if (alive && Timer1.isActive())
        Timer1Timer();
}

void TListForm::BitBtn1Click() {
    // What is shown now is written, even if the window closes while the dialog is open.
    const QStringList shown = rows_->ShownPaths();
    // Bound to the dialogs object itself before the dialog runs, so neither the write nor the
    // error message touches this window's members after it returns.
    Dialogs& dialogs = *links_.dialogs;
    const std::optional<QString> file = dialogs.SaveFileName(QStringLiteral("txt"), ExportFilter());
    // Cancelling the dialog writes nothing.
    if (!file)
        return;
    try {
        // The paths keep their bytes, in the locale's encoding, without a byte-order mark.
        WriteTextLines(*file, shown, TextEncoding::Ansi);
    } catch (const GipError& error) {
        dialogs.MessageBox(error.message(), QString(), Dialogs::Icon::Error);
    }
}

void TListForm::GotoFileLocation1Click() {
    const std::optional<QString> path = SelectedPath();
    if (!path)
        return;
    // An empty entry has no location to show, so it only beeps.
    if (path->isEmpty())
        links_.shell->Beep();
    else
        links_.shell->ShowInFileManager(*path);
}

void TListForm::DeletefromFavorites1Click() {
    const std::optional<QString> path = SelectedPath();
    if (!path)
        return;
    // removeAll drops every copy of the path, not only the selected one.
    links_.favorites->FavoritesList.removeAll(*path);
    try {
        links_.favorites->Save(links_.favoritesFile);
    } catch (const GipError& error) {
        // The list in memory has lost the path already; the file keeps it until the next write.
        ShowError(error.message());
        return;
    }
    // Refreshes at once; the changed list makes the model rebuild, which also clears the
    // selection.
    Timer2Timer();
}

// Opens the file with the shell's handler when it exists, else warns.
void TListForm::Editfavoritestxt1Click() {
    // The player does not read the file back; "Refresh" does.
    if (FileExistsAt(links_.favoritesFile))
        links_.shell->OpenDocument(links_.favoritesFile);
    else
        links_.dialogs->MessageBox(QStringLiteral("File not found!"), QStringLiteral("Warning"),
                                   Dialogs::Icon::Warning);
}

void TListForm::Refresh1Click() {
    try {
        links_.favorites->Load(links_.favoritesFile);
    } catch (const GipError& error) {
        // The list in memory stays as it was.
        ShowError(error.message());
        return;
    }
    // A reloaded list equal to the one shown leaves the rows, selection and scroll position as
    // they were.
    Timer2Timer();
}
