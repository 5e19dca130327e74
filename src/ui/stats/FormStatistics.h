#pragma once

#include <QStringList>
#include <QWidget>

class Dialogs;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class StatisticsModel;
class StatsStore;

// The statistics window: every file name of stats.db with its start and finish counts, the
// most started first, narrowed by a search box. It keeps nothing of its own and reads the
// table again at every search change, Refresh and Reset; plays counted while it is open show
// at the next of these. Each window is independent and is destroyed when closed.
// Thread: the GUI thread.
class TFormStatistics : public QWidget {
    Q_OBJECT
public:
    // Sizes of the design, in pixels at this many dots per inch.
    static constexpr int DesignDpi = 96;
    static constexpr int DesignWidth = 554;
    static constexpr int DesignHeight = 398;

    // musicList is the player's list of paths, which double-clicks look names up in.
    TFormStatistics(StatsStore& store, Dialogs& dialogs, const QStringList& musicList,
                    QWidget* parent = nullptr);

    // Fills the list: all rows for empty text, else the rows whose name contains it as SQL's
    // LIKE sees it ("%" and "_" are wildcards). A failing query leaves the list empty.
    void IstatistikGoster(const QString& dosyaadi);

    void Edit1Change();
    void Button1Click();
    // Asks first; on Yes empties the table, compacts the file and shows the empty list.
    void Button2Click();
    // Plays the first path of the music list that ends with the selected row's name.
    void ListView1DblClick();

    // The index of the first path that ends with the name, character for character (a.mp3
    // matches /x/a.mp3 and /x/xa.mp3 alike), or -1. An empty name ends no path.
    static qint64 FirstPathEndingWith(const QStringList& paths, const QString& name);

    QLineEdit* Edit1;
    QTableView* ListView1;
    QPushButton* Button1;
    QPushButton* Button2;
    QStatusBar* StatusBar1;

Q_SIGNALS:
    // A double-click chose the song at this index of the music list.
    void SongChosen(qint64 SiraNo);

private:
    int Scaled(int designPixels) const;
    void CentreOnScreen();

    StatsStore& store_;
    Dialogs& dialogs_;
    const QStringList& musicList_;
    StatisticsModel* model_;
    qreal scale_ = 1.0;
};
