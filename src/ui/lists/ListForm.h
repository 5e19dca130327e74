#pragma once

#include "ui/lists/ListWindowLinks.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

class ListRowsModel;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;

// The list window: one of the player's four path lists as a table of files, kept up to date
// once a second. The source files can be filtered, every view sorted by name or date and
// exported; a double-click plays a row's file; the favorites view has the favorites commands.
// Each opening command makes a new window with a sort state of its own; closing destroys it.
// Thread: the GUI thread.
class TListForm : public QWidget {
    Q_OBJECT
public:
    enum class View { SourceFiles, PlayHistory, Favorites, Errors };

    // The view an opening command's title names: "Source Files", "Play History", "Favorites",
    // "Error List".
    static std::optional<View> ViewTitled(const QString& title);
    static QString TitleOf(View view);

    // Runs an opening command: a new window on the view, filled at once, its refresh timer
    // running, shown. The parent's shortcuts work in it.
    static TListForm* Open(View view, const ListWindowLinks& links, QWidget* parent);

    View view() const { return view_; }

    QWidget* Panel2;  // holds the filter box; source files only
    QLineEdit* Edit1; // the filter box
    QTableView* ListBox1;
    QWidget* Panel1;
    QPushButton* BitBtn1; // "Export to File..."
    QStatusBar* StatusBar1;
    QMenu* PopupMenu1; // favorites only
    QAction* DeletefromFavorites1;
    QAction* GotoFileLocation1;
    QAction* Editfavoritestxt1;
    QAction* Refresh1;
    // The refreshes of the play history, favorites, source files and error views; only the
    // view's own one runs.
    QTimer Timer1;
    QTimer Timer2;
    QTimer Timer3;
    QTimer Timer4;

    // The column and direction of the last sort.
    int SortedColumn = 0;
    bool Descending = false;

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Edit1Change();
    void ListBox1ColumnClick(int column);
    void ListBox1DblClick();
    void BitBtn1Click();
    void GotoFileLocation1Click();
    void DeletefromFavorites1Click();
    void Editfavoritestxt1Click();
    void Refresh1Click();

    ListRowsModel* Rows() const { return rows_; }

private:
    TListForm(View view, const ListWindowLinks& links, QWidget* parent);

    void FormCreate();
    // Rebuilds the rows from list unless they show it already.
    void RefreshFrom(const QStringList& list);
    // The selected row's path, or nothing when no row is selected.
    std::optional<QString> SelectedPath() const;
    // Shows a command's error as the program's default error handling does.
    void ShowError(const QString& text);
    int Scaled(int designPixels) const;

    View view_;
    ListWindowLinks links_;
    ListRowsModel* rows_ = nullptr;
};
