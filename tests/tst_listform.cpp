// The list window on small folders of real files: its four views, the once-a-second refresh,
// the filter, the sort clicks, double-click to play, the favorites commands and the export.
#include "lists/Favorites.h"
#include "platform/os/FileNames.h"
#include "support/FakeDialogs.h"
#include "support/PlayerRig.h"
#include "support/RecordingShell.h"
#include "support/TestFolders.h"
#include "ui/lists/ListForm.h"
#include "ui/lists/ListRowsModel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using View = TListForm::View;
Q_DECLARE_METATYPE(TListForm::View)

namespace {

// 2 January 2020, 15:04 local time, and what a test adds to it.
QDateTime Base(int minutes = 0, int seconds = 0) {
    return QDateTime(QDate(2020, 1, 2), QTime(15, 4)).addSecs(minutes * 60 + seconds);
}

// A file of the given name's bytes, last written at the time given.
void MakeFile(const QString& path, const QDateTime& written, const QByteArray& content = "x") {
    const QByteArray name = FileNameToBytes(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, name.constData());
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const qint64 ms = written.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

QStringList Column(const TListForm* form, int column) {
    QStringList texts;
    const ListRowsModel* rows = form->Rows();
    for (int row = 0; row < rows->rowCount(); ++row)
        texts.append(rows->index(row, column).data().toString());
    return texts;
}

QStringList Shown(const TListForm* form) {
    return Column(form, ListRowsModel::NameColumn);
}

// The file names shown, without their folders.
QStringList ShownNames(const TListForm* form) {
    QStringList names;
    for (const QString& path : Shown(form))
        names.append(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return names;
}

// One tick of whichever refresh timer runs.
void Tick(TListForm* form) {
    if (form->Timer1.isActive())
        form->Timer1Timer();
    if (form->Timer2.isActive())
        form->Timer2Timer();
    if (form->Timer3.isActive())
        form->Timer3Timer();
    if (form->Timer4.isActive())
        form->Timer4Timer();
}

void ClickHeader(TListForm* form, const QString& caption) {
    QHeaderView* header = form->ListBox1->horizontalHeader();
    int section = -1;
    for (int i = 0; i < header->count(); ++i)
        if (form->Rows()->headerData(i, Qt::Horizontal).toString() == caption)
            section = i;
    QVERIFY2(section >= 0, qPrintable(caption));
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void DoubleClickRow(TListForm* form, int row) {
    QTableView* view = form->ListBox1;
    const QRect rect = view->visualRect(form->Rows()->index(row, 0));
    QVERIFY(rect.isValid());
    // A person's double click: a click that selects, then the second one.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// The player's lists, favorites and desktop around the windows a test opens. The windows
// belong to an owner that goes with the fixture.
struct Lists {
    QTemporaryDir dir;
    PlayerState ownState;
    PlayerState* state = &ownState;
    Favorites favorites;
    FakeDialogs ownDialogs;
    FakeDialogs* dialogs = &ownDialogs;
    RecordingShell shell;
    QList<qint64> played;
    std::function<void(qint64)> play = [this](qint64 index) { played.append(index); };
    QWidget owner;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString favoritesFile() const { return path(QStringLiteral("favorites.txt")); }

    TListForm* open(View view) {
        ListWindowLinks links;
        links.state = state;
        links.favorites = &favorites;
        links.favoritesFile = favoritesFile();
        links.dialogs = dialogs;
        links.shell = &shell;
        links.play = play;
        return TListForm::Open(view, links, &owner);
    }
};

const QStringList Headers2{"Filename", "Date Modified"};

} // namespace

class TestListForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Short dates and times as in the United States: "1/2/20 3:04 PM", to the minute.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Each opening command: its title, its list shown at once in list order, its own refresh
    // timer, the filter box, the context menu and the columns.
    void viewsOpenAsTheirCommandsSay_data() {
        QTest::addColumn<View>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("timer");
        QTest::addColumn<bool>("filterBox");
        QTest::addColumn<bool>("contextMenu");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("source files") << View::SourceFiles << "Source Files"
                                      << "Timer3" << true << false << Headers2;
        QTest::newRow("play history") << View::PlayHistory << "Play History"
                                      << "Timer1" << false << false << Headers2;
        QTest::newRow("favorites") << View::Favorites << "Favorites"
                                   << "Timer2" << false << true << Headers2;
        QTest::newRow("errors") << View::Errors << "Error List"
                                << "Timer4" << false << false << QStringList{"Error"};
    }
    void viewsOpenAsTheirCommandsSay() {
        QFETCH(View, view);
        QFETCH(QString, title);
        QFETCH(QString, timer);
        QFETCH(bool, filterBox);
        QFETCH(bool, contextMenu);
        QFETCH(QStringList, headers);
        Lists lists;
        MakeFile(lists.path("b.mp3"), Base());
        const QStringList list{lists.path("b.mp3"), lists.path("a.mp3")};
        lists.state->MusicList = list;
        lists.state->PlayHistoryList = list;
        lists.favorites.FavoritesList = list;
        lists.state->ErrorList = list;

        TListForm* form = lists.open(view);
        QCOMPARE(TListForm::ViewTitled(title), std::optional<View>(view));
        QCOMPARE(form->windowTitle(), title);
        QVERIFY(form->isVisible());
        QCOMPARE(Shown(form), list);
        QStringList running;
        for (const QTimer* t : {&form->Timer1, &form->Timer2, &form->Timer3, &form->Timer4}) {
            QCOMPARE(t->interval(), 1000);
            if (t->isActive())
                running.append(t->objectName());
        }
        QCOMPARE(running, QStringList{timer});
        QCOMPARE(form->Panel2->isVisible(), filterBox);
        QCOMPARE(form->ListBox1->contextMenuPolicy() == Qt::CustomContextMenu, contextMenu);
        QStringList shownHeaders;
        for (int i = 0; i < form->Rows()->columnCount(); ++i)
            shownHeaders.append(form->Rows()->headerData(i, Qt::Horizontal).toString());
        QCOMPARE(shownHeaders, headers);
        // A file shows its date, a path with no file none; the error view has no dates at all.
        if (headers.size() > 1)
            QCOMPARE(Column(form, ListRowsModel::DateColumn), (QStringList{"1/2/20 3:04 PM", ""}));

        // The view's own timer brings a change within a second or so.
        lists.state->MusicList.append(lists.path("c.mp3"));
        lists.state->PlayHistoryList.append(lists.path("c.mp3"));
        lists.favorites.FavoritesList.append(lists.path("c.mp3"));
        lists.state->ErrorList.append(lists.path("c.mp3"));
        QTRY_COMPARE(form->Rows()->rowCount(), 3);
    }

    // Unchanged lists rebuild nothing, so the selection stays; a change rebuilds the rows.
    void refreshRebuildsOnlyChangedLists_data() {
        QTest::addColumn<View>("view");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilds");
        QTest::newRow("source files, unchanged") << View::SourceFiles << "" << false;
        QTest::newRow("source files, an equal copy") << View::SourceFiles << "copy" << false;
        QTest::newRow("source files, sorted, unchanged") << View::SourceFiles << "sort" << false;
        QTest::newRow("source files, one more") << View::SourceFiles << "append" << true;
        QTest::newRow("source files, one less") << View::SourceFiles << "remove" << true;
        QTest::newRow("source files, one other") << View::SourceFiles << "replace" << true;
        QTest::newRow("play history, unchanged") << View::PlayHistory << "" << false;
        QTest::newRow("play history, sorted, unchanged") << View::PlayHistory << "sort" << false;
        QTest::newRow("play history, one more") << View::PlayHistory << "append" << true;
        QTest::newRow("favorites, unchanged") << View::Favorites << "" << false;
        QTest::newRow("favorites, one other") << View::Favorites << "replace" << true;
        QTest::newRow("errors, unchanged") << View::Errors << "" << false;
        QTest::newRow("errors, one more") << View::Errors << "append" << true;
    }
    void refreshRebuildsOnlyChangedLists() {
        QFETCH(View, view);
        QFETCH(QString, change);
        QFETCH(bool, rebuilds);
        Lists lists;
        const QStringList start{"/m/a.mp3", "/m/B.mp3", "/m/c.mp3"};
        QStringList& list = view == View::SourceFiles   ? lists.state->MusicList
                            : view == View::PlayHistory ? lists.state->PlayHistoryList
                            : view == View::Favorites   ? lists.favorites.FavoritesList
                                                        : lists.state->ErrorList;
        list = start;
        TListForm* form = lists.open(view);
        if (change == "sort")
            ClickHeader(form, "Filename"); // Z to A: not the list's own order
        form->ListBox1->selectRow(1);
        const QString selected = form->Rows()->PathAt(1);
        QSignalSpy resets(form->Rows(), &QAbstractItemModel::modelReset);

        if (change == "copy")
            list = QStringList(start.cbegin(), start.cend());
        else if (change == "append")
            list.append("/m/d.mp3");
        else if (change == "remove")
            list.removeLast();
        else if (change == "replace")
            list[2] = "/m/C.mp3";
        Tick(form);
        Tick(form);

        QCOMPARE(resets.size(), rebuilds ? 1 : 0);
        const QModelIndexList selection = form->ListBox1->selectionModel()->selectedRows();
        if (rebuilds) {
            QVERIFY(selection.isEmpty());
            QCOMPARE(form->Rows()->rowCount(), list.size());
        } else {
            QCOMPARE(selection.size(), 1);
            QCOMPARE(form->Rows()->PathAt(selection.first().row()), selected);
        }
    }

    // The filter looks at the whole path, folders included, letter case aside, and a name
    // that is not UTF-8 as it is shown. Clearing it brings every file back at once.
    void filterFindsTextInAnyLetterCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("lower case finds an upper-case folder and a file")
            << "rock" << QStringList{"Anthem.mp3", "rocket man.mp3"};
        QTest::newRow("upper case finds lower case") << "ROCKET" << QStringList{"rocket man.mp3"};
        QTest::newRow("folder and name together") << "pop/CA" << QStringList{"caf\u00e9.mp3", "Cab.mp3"};
        QTest::newRow("a Latin-1 name as shown") << "CAF\u00c9" << QStringList{"caf\u00e9.mp3"};
        QTest::newRow("nothing matches") << "polka" << QStringList{};
    }
    void filterFindsTextInAnyLetterCase() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        Lists lists;
        const QStringList list{"/m/ROCK/Anthem.mp3", "/m/Jazz/rocket man.mp3",
                               FileNameFromBytes("/m/Pop/caf\xe9.mp3"), "/m/Pop/Cab.mp3"};
        lists.state->MusicList = list;
        TListForm* form = lists.open(View::SourceFiles);

        QTest::keyClicks(form->Edit1, text);
        QCOMPARE(ShownNames(form), names);
        // A filtered view stands still until the filter changes again.
        QVERIFY(!form->Timer3.isActive());

        lists.state->MusicList.append("/m/ROCK/new.mp3");
        form->Edit1->clear();
        QCOMPARE(Shown(form).size(), list.size() + 1);
        QVERIFY(form->Timer3.isActive());
    }

    // The click rules: a click on the last sorted column turns the direction, a click on
    // another sorts it ascending; column 0 counts as sorted in a new window. Names compare with
    // a to z folded to upper case and every other character by its code; dates as the texts show
    // them, to the minute here, with a path without a file first. Equal rows keep list order.
    void sortByClicks_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("names");
        const QString name = "Filename", date = "Date Modified";
        const QStringList byName{"Ax.mp3", "ax.mp3", "b.mp3", "c.mp3", "gone.mp3", "_y.mp3"};
        const QStringList byNameDown{"_y.mp3", "gone.mp3", "c.mp3", "b.mp3", "Ax.mp3", "ax.mp3"};
        const QStringList byDate{"gone.mp3", "_y.mp3", "ax.mp3", "c.mp3", "Ax.mp3", "b.mp3"};
        const QStringList byDateDown{"b.mp3", "Ax.mp3", "ax.mp3", "c.mp3", "_y.mp3", "gone.mp3"};
        QTest::newRow("first click on Filename: Z to A") << QStringList{name} << byNameDown;
        QTest::newRow("second click on Filename: A to Z") << QStringList{name, name} << byName;
        QTest::newRow("third click on Filename: Z to A") << QStringList{name, name, name} << byNameDown;
        QTest::newRow("first click on Date Modified: oldest first") << QStringList{date} << byDate;
        QTest::newRow("second click on Date Modified: newest first") << QStringList{date, date} << byDateDown;
        QTest::newRow("Date Modified, then Filename: A to Z") << QStringList{date, name} << byName;
        QTest::newRow("Filename, then Date Modified: oldest first") << QStringList{name, date} << byDate;
    }
    void sortByClicks() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, names);
        Lists lists;
        MakeFile(lists.path("Ax.mp3"), Base(2));
        MakeFile(lists.path("_y.mp3"), Base());
        MakeFile(lists.path("b.mp3"), Base(3));
        MakeFile(lists.path("ax.mp3"), Base(1));
        MakeFile(lists.path("c.mp3"), Base(1, 20)); // the same minute as ax.mp3
        lists.state->MusicList = {lists.path("Ax.mp3"), lists.path("_y.mp3"), lists.path("b.mp3"),
                                  lists.path("ax.mp3"), lists.path("c.mp3"),  lists.path("gone.mp3")};
        TListForm* form = lists.open(View::SourceFiles);
        for (const QString& click : clicks)
            ClickHeader(form, click);
        QCOMPARE(ShownNames(form), names);
    }

    // Once sorted, rows that come later, by a refresh or by the filter, take their places.
    void laterRowsKeepTheSortOrder() {
        Lists lists;
        lists.state->MusicList = {"/m/b.mp3", "/m/c.mp3", "/m/d.mp3"};
        TListForm* form = lists.open(View::SourceFiles);
        ClickHeader(form, "Filename");
        QCOMPARE(ShownNames(form), (QStringList{"d.mp3", "c.mp3", "b.mp3"}));
        lists.state->MusicList = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3", "/m/e.mp3"};
        Tick(form);
        QCOMPARE(ShownNames(form), (QStringList{"e.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"}));
        form->Edit1->setText("/m/");
        QCOMPARE(ShownNames(form), (QStringList{"e.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"}));
    }

    // Every window has its own sort state and goes when it is closed.
    void windowsAreIndependent() {
        Lists lists;
        lists.state->MusicList = {"/m/a.mp3", "/m/b.mp3"};
        TListForm* first = lists.open(View::SourceFiles);
        TListForm* second = lists.open(View::SourceFiles);
        QVERIFY(first != second);
        ClickHeader(first, "Filename");
        ClickHeader(first, "Filename");
        QCOMPARE(ShownNames(first), (QStringList{"a.mp3", "b.mp3"}));
        QCOMPARE(ShownNames(second), (QStringList{"a.mp3", "b.mp3"}));
        ClickHeader(second, "Filename");
        QCOMPARE(ShownNames(second), (QStringList{"b.mp3", "a.mp3"}));

        QPointer<TListForm> closed(first);
        first->close();
        QTRY_VERIFY(closed.isNull());
        QCOMPARE(lists.owner.findChildren<TListForm*>().size(), 1);
    }

    // Double-click: a file of the source list plays by its index there; a missing file is
    // reported; a file in no list to play from does nothing; without a selection nothing.
    void doubleClick_data() {
        QTest::addColumn<View>("view");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("plays");
        QTest::addColumn<QString>("message");
        QTest::newRow("a source file") << View::SourceFiles << "b.wav"
                                       << "b.wav"
                                       << "";
        QTest::newRow("a source file deleted since the scan") << View::SourceFiles << "gone.wav"
                                                              << ""
                                                              << "File doesn't exist!|ERROR";
        QTest::newRow("a favorite outside the source folder") << View::Favorites << "elsewhere.wav"
                                                              << ""
                                                              << "";
        QTest::newRow("a favorite in the source folder") << View::Favorites << "b.wav"
                                                         << "b.wav"
                                                         << "";
        QTest::newRow("no row selected") << View::SourceFiles << ""
                                         << ""
                                         << "";
    }
    void doubleClick() {
        QFETCH(View, view);
        QFETCH(QString, row);
        QFETCH(QString, plays);
        QFETCH(QString, message);
        PlayerRig rig;
        Lists lists;
        lists.state = &rig.state;
        lists.dialogs = &rig.dialogs;
        lists.play = [&rig](qint64 index) { rig.sequencer.SiradakiSarkiCal(index); };
        for (const char* name : {"a.wav", "b.wav", "elsewhere.wav"})
            QVERIFY(QFile::copy(QStringLiteral(GIP_TEST_FIXTURES "/tone.wav"), lists.path(name)));
        rig.state.MusicList = {lists.path("a.wav"), lists.path("b.wav"), lists.path("gone.wav")};
        lists.favorites.FavoritesList = {lists.path("elsewhere.wav"), lists.path("b.wav")};
        TListForm* form = lists.open(view);

        if (row.isEmpty()) {
            form->ListBox1DblClick();
        } else {
            const int at = form->Rows()->ShownPaths().indexOf(lists.path(row));
            QVERIFY(at >= 0);
            DoubleClickRow(form, at);
        }
        QCOMPARE(rig.state.CurrentFile, plays.isEmpty() ? QString() : lists.path(plays));
        QCOMPARE(rig.state.PlayHistoryList.size(), plays.isEmpty() ? 0 : 1);
        QCOMPARE(rig.LastPlayed(), -1); // a chosen song is no automatic choice
        QStringList messages;
        for (const FakeDialogs::Message& m : rig.dialogs.messages)
            messages.append(m.text + "|" + m.caption);
        QCOMPARE(messages, message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(rig.dialogs.messages.first().icon, Dialogs::Icon::Error);
    }

    // A double-click in a play history window shows the song it starts at once, not at the next
    // tick; the window opened while a song plays shows that song already.
    void doubleClickInAPlayHistoryWindowShowsTheSongAtOnce() {
        PlayerRig rig;
        Lists lists;
        lists.state = &rig.state;
        lists.dialogs = &rig.dialogs;
        lists.play = [&rig](qint64 index) { rig.sequencer.SiradakiSarkiCal(index); };
        for (const char* name : {"a.wav", "b.wav"})
            QVERIFY(QFile::copy(QStringLiteral(GIP_TEST_FIXTURES "/tone.wav"), lists.path(name)));
        rig.state.MusicList = {lists.path("a.wav"), lists.path("b.wav")};
        rig.sequencer.SiradakiSarkiCal(1);
        TListForm* form = lists.open(View::PlayHistory);
        QCOMPARE(Shown(form), QStringList{lists.path("b.wav")});

        DoubleClickRow(form, 0);
        QCOMPARE(rig.state.PlayHistoryList.size(), 2);
        QCOMPARE(Shown(form), (QStringList{lists.path("b.wav"), lists.path("b.wav")}));
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // The rows shown, in the order shown, one per line with CR LF, each name's own bytes,
    // replacing the file chosen; nothing without a file chosen; the file layer's error else.
    void exportWritesTheRowsShown_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QString>("answer"); // the file chosen, in the test's folder
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("a filtered view")
            << "CAF" << false << "out.txt" << QByteArray("/m/Pop/caf\xe9.mp3\r\n/m/Pop/Cafe.mp3\r\n") << "";
        QTest::newRow("a sorted view")
            << "" << true << "out.txt"
            << QByteArray("/m/Rock/a.mp3\r\n/m/Pop/caf\xe9.mp3\r\n/m/Pop/Cafe.mp3\r\n") << "";
        QTest::newRow("no rows") << "polka" << false << "out.txt" << QByteArray() << "";
        QTest::newRow("cancelled") << "" << false << "" << QByteArray("old content") << "";
        QTest::newRow("a folder that is not there")
            << "" << false << "missing/out.txt" << QByteArray("old content") << "Cannot create file";
    }
    void exportWritesTheRowsShown() {
        QFETCH(QString, filter);
        QFETCH(bool, sorted);
        QFETCH(QString, answer);
        QFETCH(QByteArray, written);
        QFETCH(QString, message);
        Lists lists;
        lists.state->MusicList = {FileNameFromBytes("/m/Pop/caf\xe9.mp3"), "/m/Pop/Cafe.mp3",
                                  "/m/Rock/a.mp3"};
        const QString out = lists.path("out.txt");
        WriteBytes(out, "old content");
        if (!answer.isEmpty())
            lists.dialogs->saveAnswers.append(lists.path(answer));
        TListForm* form = lists.open(View::SourceFiles);
        form->Edit1->setText(filter);
        if (sorted)
            ClickHeader(form, "Filename");

        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(lists.dialogs->saveDialogs, QStringList{"txt|Text File (*.txt)"});
        QCOMPARE(ReadBytes(out), written);
        QCOMPARE(QDir(lists.dir.path()).entryList(QDir::Files), QStringList{"out.txt"}); // no leftovers
        if (message.isEmpty()) {
            QVERIFY(lists.dialogs->messages.isEmpty());
        } else {
            QCOMPARE(lists.dialogs->messages.size(), 1);
            QVERIFY2(lists.dialogs->messages.first().text.startsWith(message),
                     qPrintable(lists.dialogs->messages.first().text));
            QCOMPARE(lists.dialogs->messages.first().icon, Dialogs::Icon::Error);
        }
    }

    // A name that is not UTF-8 shows readably, and its date is found through its own bytes.
    void aLatin1NameShowsReadablyWithItsDate() {
        Lists lists;
        const QString path = FileNameFromBytes(QFile::encodeName(lists.dir.path()) + "/caf\xe9.mp3");
        MakeFile(path, Base());
        // QTemporaryDir removes by Qt's names, which cannot spell this one.
        const struct Remove {
            QByteArray name;
            ~Remove() { ::unlink(name.constData()); }
        } remove{FileNameToBytes(path)};
        lists.state->MusicList = {path};
        TListForm* form = lists.open(View::SourceFiles);
        QCOMPARE(Shown(form), QStringList{lists.path("caf\u00e9.mp3")});
        QCOMPARE(Column(form, ListRowsModel::DateColumn), QStringList{"1/2/20 3:04 PM"});
        QCOMPARE(form->Rows()->PathAt(0), path);
    }

    // "Delete from Favorites" takes every copy of the selected path, writes the file and shows
    // the list at once; a write that fails is reported and the view stays as it was.
    void deleteFromFavorites_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("the file cannot be written") << false;
    }
    void deleteFromFavorites() {
        QFETCH(bool, writable);
        Lists lists;
        const QStringList start{"/m/a.mp3", "/m/b.mp3", "/m/a.mp3"};
        lists.favorites.FavoritesList = start;
        TListForm* form = lists.open(View::Favorites);
        if (!writable)
            QVERIFY(QDir(lists.dir.path()).mkdir("favorites.txt")); // a folder stands in its way
        form->ListBox1->selectRow(2);
        form->DeletefromFavorites1->trigger();
        QCOMPARE(lists.favorites.FavoritesList, QStringList{"/m/b.mp3"});
        if (writable) {
            QCOMPARE(ReadBytes(lists.favoritesFile()), QByteArray("/m/b.mp3\r\n"));
            QCOMPARE(Shown(form), QStringList{"/m/b.mp3"});
            QVERIFY(lists.dialogs->messages.isEmpty());
        } else {
            QCOMPARE(lists.dialogs->messages.size(), 1);
            QCOMPARE(Shown(form), start);
        }
        // Nothing selected: nothing happens.
        lists.favorites.FavoritesList = start;
        form->ListBox1->clearSelection();
        form->DeletefromFavorites1->trigger();
        QCOMPARE(lists.favorites.FavoritesList, start);
    }

    // "Refresh" reads favorites.txt anew and shows it; a file that is not there is reported
    // and the list stays. "Edit favorites.txt" hands the file to the editor, or says it is
    // not there.
    void refreshAndEditFavorites() {
        Lists lists;
        lists.favorites.FavoritesList = {"/m/a.mp3"};
        TListForm* form = lists.open(View::Favorites);

        form->Editfavoritestxt1->trigger();
        form->Refresh1->trigger();
        QCOMPARE(lists.favorites.FavoritesList, QStringList{"/m/a.mp3"});
        QCOMPARE(lists.dialogs->messages.size(), 2);
        QCOMPARE(lists.dialogs->messages[0].text, QStringLiteral("File not found!"));
        QCOMPARE(lists.dialogs->messages[0].caption, QStringLiteral("Warning"));
        QCOMPARE(lists.dialogs->messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(lists.dialogs->messages[1].icon, Dialogs::Icon::Error);
        QVERIFY(lists.shell.calls.isEmpty());

        WriteBytes(lists.favoritesFile(), "/m/x.mp3\r\n/m/y.mp3\r\n");
        form->Editfavoritestxt1->trigger();
        QCOMPARE(lists.shell.calls, QStringList{"document " + lists.favoritesFile()});
        QCOMPARE(Shown(form), QStringList{"/m/a.mp3"}); // nothing is read back by itself
        form->Refresh1->trigger();
        QCOMPARE(Shown(form), (QStringList{"/m/x.mp3", "/m/y.mp3"}));
        QCOMPARE(lists.dialogs->messages.size(), 2);
    }

    // "Go to File Location" shows the selected file in the file manager; an empty line of
    // favorites.txt only beeps; without a selection nothing happens.
    void goToFileLocation() {
        Lists lists;
        lists.favorites.FavoritesList = {"/m/a.mp3", ""};
        TListForm* form = lists.open(View::Favorites);
        form->GotoFileLocation1->trigger();
        form->ListBox1->selectRow(0);
        form->GotoFileLocation1->trigger();
        form->ListBox1->selectRow(1);
        form->GotoFileLocation1->trigger();
        QCOMPARE(lists.shell.calls, (QStringList{"show /m/a.mp3", "beep"}));
        QCOMPARE(Column(form, ListRowsModel::DateColumn), (QStringList{"", ""}));
    }
};

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
