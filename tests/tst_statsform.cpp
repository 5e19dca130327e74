// The statistics window: the rows of stats.db as the player's own counting wrote them, the
// search as SQL's LIKE sees it, Reset and its question, and double-clicks that play a file of
// the row's name. The first group drives one window over the playing core; the last opens
// windows from the whole player's menu.
#include "app/AppForm.h"
#include "platform/os/FileNames.h"
#include "support/PlayerRig.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"
#include "ui/stats/FormStatistics.h"
#include "ui/stats/StatisticsModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <sqlite3.h>

namespace {

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    QVERIFY2(result == SQLITE_OK, error);
}

int Pragma(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
}

int RowsInTable(sqlite3* db) {
    return Pragma(db, "select count(*) from FILES;");
}

// Enough long names that deleting them frees whole pages of the file.
void FillWithManyRows(sqlite3* db) {
    Exec(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
             "insert into FILES (FILENAME, START, FINISH) select printf('%0120d.mp3', i), 1, 0 from n;");
}

// What a person's double-click sends: a click, then the second press as a double-click.
void DoubleClickRow(QTableView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// A window over the rig's database, its music list and its song sequencing.
struct Window {
    TFormStatistics form;

    explicit Window(PlayerRig& rig) : form(rig.stats, rig.dialogs, rig.state.MusicList) {
        QObject::connect(&form, &TFormStatistics::SongChosen, &form,
                         [&rig](qint64 index) { rig.sequencer.SiradakiSarkiCal(index); });
    }

    const QAbstractItemModel& Rows() const { return *form.ListView1->model(); }
    // The names as stored, top to bottom.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < Rows().rowCount(); ++row)
            names.append(Rows().index(row, 0).data(StatisticsModel::FileNameRole).toString());
        return names;
    }
    // Each line as shown: name, start and finish.
    QStringList Lines() const {
        QStringList lines;
        for (int row = 0; row < Rows().rowCount(); ++row)
            lines.append(Rows().index(row, 0).data().toString() + QLatin1Char('|') +
                         Rows().index(row, 1).data().toString() + QLatin1Char('|') +
                         Rows().index(row, 2).data().toString());
        return lines;
    }
    bool Show() {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    void DoubleClick(int row) { DoubleClickRow(form.ListView1, row); }
};

// Each name started as often as its place in the list says (the first once, the next twice, ...).
void CountStartsOf(PlayCounter& counter, const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype n = 0; n <= i; ++n)
            counter.IstatistikEkleSarkiBasladi(names[i]);
}
void CountStarts(PlayerRig& rig, const QStringList& names) {
    CountStartsOf(rig.counter, names);
}

QStringList Reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

const QString LatinName = FileNameFromBytes("caf\xe9.flac");

// Names of the search table, started 1, 2, 3, ... times, so the list shows them in reverse.
const QStringList SearchNames{QStringLiteral("Don't Stop.mp3"),
                              QStringLiteral("100%_live.mp3"),
                              QStringLiteral("ABC.mp3"),
                              QStringLiteral("abc.ogg"),
                              QStringLiteral("\u00c9mile.mp3"),
                              QStringLiteral("\u00e9mile.flac"),
                              QString(),
                              LatinName};

} // namespace

class TestStatsForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anEmptyTableShowsAnEmptyList() {
        PlayerRig rig;
        Window window(rig);
        QVERIFY(window.Show());
        QCOMPARE(window.form.windowTitle(), QStringLiteral("Statistics"));
        QCOMPARE(window.Rows().columnCount(), 3);
        const QStringList headers{window.Rows().headerData(0, Qt::Horizontal).toString(),
                                  window.Rows().headerData(1, Qt::Horizontal).toString(),
                                  window.Rows().headerData(2, Qt::Horizontal).toString()};
        QCOMPARE(headers, (QStringList{"Filename", "Start", "Finish"}));
        QCOMPARE(window.form.Button1->text(), QStringLiteral("Refresh"));
        QCOMPARE(window.form.Button2->text(), QStringLiteral("Reset"));
        QCOMPARE(window.Rows().rowCount(), 0);

        // Reset still asks, and a Yes on the empty table shows no error.
        rig.dialogs.yesNoAnswers = {true};
        window.form.Button2->click();
        QCOMPARE(rig.dialogs.questions, QStringList{"Reset all statistics?"});
        QCOMPARE(window.Rows().rowCount(), 0);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // Most started first, the counters as the database gives them in text, and a window that
    // shows new counts only when asked to read the table again.
    void mostStartedFirstAndRefresh() {
        PlayerRig rig;
        for (int i = 0; i < 9; ++i)
            rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("a.mp3"));
        for (int i = 0; i < 10; ++i)
            rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("b.mp3"));
        rig.counter.IstatistikEkleSarkiBitti(QStringLiteral("b.mp3"));
        for (int i = 0; i < 2; ++i)
            rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("c.mp3"));
        Exec(rig.stats.Handle(), "insert into FILES (FILENAME, START, FINISH) values ('n.mp3', NULL, NULL);");
        Window window(rig);
        QCOMPARE(window.Lines(), (QStringList{"b.mp3|10|1", "a.mp3|9|0", "c.mp3|2|0", "n.mp3||"}));

        for (int i = 0; i < 8; ++i)
            rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("c.mp3"));
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("d.mp3"));
        QCOMPARE(window.Lines().size(), 4);
        window.form.Button1->click();
        const QStringList lines = window.Lines();
        QCOMPARE(lines.size(), 5);
        // Equal counts come in either order.
        QCOMPARE(QSet<QString>(lines.begin(), lines.begin() + 2),
                 (QSet<QString>{"b.mp3|10|1", "c.mp3|10|0"}));
        QCOMPARE(lines.mid(2), (QStringList{"a.mp3|9|0", "d.mp3|1|0", "n.mp3||"}));
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // The text is searched for as part of a LIKE pattern: "%" and "_" are wildcards, letters
    // compare without case for A to Z only, and a quote is only a character.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // in the order shown
        const QStringList all = Reversed(SearchNames);
        QTest::newRow("nothing typed") << QString() << all;
        QTest::newRow("a quote") << QStringLiteral("'") << QStringList{SearchNames[0]};
        QTest::newRow("a quote inside") << QStringLiteral("n't S") << QStringList{SearchNames[0]};
        QTest::newRow("statement in quotes") << QStringLiteral("'); delete from FILES; --") << QStringList();
        QTest::newRow("percent") << QStringLiteral("%") << all;
        QStringList named = all;
        named.removeAll(QString());
        QTest::newRow("underscore: one character at least") << QStringLiteral("_") << named;
        QTest::newRow("underscore between") << QStringLiteral("1_0") << QStringList{SearchNames[1]};
        QTest::newRow("percent between") << QStringLiteral("Stop%mp3") << QStringList{SearchNames[0]};
        QTest::newRow("A to Z in any case")
            << QStringLiteral("aBc") << QStringList{SearchNames[3], SearchNames[2]};
        QTest::newRow("other letters as typed, A to Z in any case")
            << QStringLiteral("\u00e9MILE") << QStringList{SearchNames[5]};
        QTest::newRow("other capital") << QStringLiteral("\u00c9mile") << QStringList{SearchNames[4]};
        QTest::newRow("other small letter") << QStringLiteral("\u00e9mile") << QStringList{SearchNames[5]};
        QTest::newRow("a name not in UTF-8") << QStringLiteral("caf_.f") << QStringList{LatinName};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        PlayerRig rig;
        CountStarts(rig, SearchNames);
        Window window(rig);
        window.form.Edit1->setText(text);
        QCOMPARE(window.Names(), found);
        // Refresh reads the table again with the same text.
        window.form.Button1->click();
        QCOMPARE(window.Names(), found);
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(RowsInTable(rig.stats.Handle()), SearchNames.size());
    }

    // The list follows the typing, one key at a time, and shows names that are not UTF-8 as
    // the characters they most likely were.
    void theListFollowsTheTyping() {
        PlayerRig rig;
        CountStarts(rig, SearchNames);
        Window window(rig);
        QVERIFY(window.Show());
        QTest::keyClicks(window.form.Edit1, QStringLiteral("ca"));
        QCOMPARE(window.Lines(), QStringList{"caf\u00e9.flac|8|0"});
        QTest::keyClick(window.form.Edit1, Qt::Key_Backspace);
        QCOMPARE(window.Names(), (QStringList{LatinName, SearchNames[5], SearchNames[3], SearchNames[2]}));
    }

    void reset_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("closedWhileAsked");
        QTest::newRow("confirmed") << true << false;
        QTest::newRow("declined") << false << false;
        QTest::newRow("window closed while asked") << true << true;
    }
    void reset() {
        QFETCH(bool, yes);
        QFETCH(bool, closedWhileAsked);
        PlayerRig rig;
        sqlite3* db = rig.stats.Handle();
        FillWithManyRows(db);
        CountStarts(rig, {QStringLiteral("a.mp3")});
        auto* window = new Window(rig);
        QPointer<TFormStatistics> form(&window->form);
        window->form.setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
        window->form.Edit1->setText(QStringLiteral("a.mp3"));
        QCOMPARE(window->Names(), QStringList{"a.mp3"});

        rig.dialogs.yesNoAnswers = {yes};
        if (closedWhileAsked)
            rig.dialogs.whileOpen = [&window](const QString&) {
                delete window;
                window = nullptr;
            };
        window->form.Button2->click();
        QCOMPARE(rig.dialogs.questions, QStringList{"Reset all statistics?"});
        QVERIFY(rig.dialogs.messages.isEmpty());
        if (closedWhileAsked) {
            QVERIFY(!form);
            // Nobody saw the answer given: nothing is thrown away.
            QCOMPARE(RowsInTable(db), 401);
            return;
        }
        if (yes) {
            QCOMPARE(RowsInTable(db), 0);
            QCOMPARE(Pragma(db, "pragma freelist_count;"), 0); // compacted
            QCOMPARE(window->form.Edit1->text(), QString());
            QCOMPARE(window->Rows().rowCount(), 0);
        } else {
            QCOMPARE(RowsInTable(db), 401);
            QCOMPARE(window->form.Edit1->text(), QStringLiteral("a.mp3"));
            QCOMPARE(window->Names(), QStringList{"a.mp3"});
        }
        delete window;
    }

    // A delete that fails is reported; the file is still compacted and the list read again.
    void aFailedDeleteIsShownAndCompactionFollows() {
        PlayerRig rig;
        sqlite3* db = rig.stats.Handle();
        CountStarts(rig, {QStringLiteral("a.mp3")});
        Exec(db, "create table JUNK (X); insert into JUNK values (zeroblob(20000)); drop table JUNK;");
        QVERIFY(Pragma(db, "pragma freelist_count;") > 0);
        Exec(db, "create trigger KEEP before delete on FILES begin select raise(abort, 'kept'); end;");
        Window window(rig);
        window.form.Edit1->setText(QStringLiteral("zzz"));
        rig.dialogs.yesNoAnswers = {true};
        window.form.Button2->click();
        QCOMPARE(rig.dialogs.texts(), QStringList{"Exception raised with message: kept"});
        QCOMPARE(Pragma(db, "pragma freelist_count;"), 0);
        QCOMPARE(window.Names(), QStringList{"a.mp3"});
    }

    void aFailedQueryIsShownAndLeavesTheListEmpty() {
        PlayerRig rig;
        CountStarts(rig, {QStringLiteral("a.mp3")});
        Window window(rig);
        QCOMPARE(window.Names(), QStringList{"a.mp3"});
        Exec(rig.stats.Handle(), "alter table FILES rename to GONE;");
        window.form.Button1->click();
        QCOMPARE(rig.dialogs.texts(), QStringList{"Exception raised with message: no such table: FILES"});
        QCOMPARE(window.Rows().rowCount(), 0);
    }

    // A double-click plays the first path of the music list that ends with the row's name,
    // even while another song plays; where none does, nothing happens.
    void doubleClickPlaysTheFirstPathEndingWithTheName_data() {
        QTest::addColumn<QStringList>("musicList");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("played"); // index in the music list, -1 for none
        QTest::newRow("two folders") << QStringList{"/A/x.mp3", "/B/x.mp3"} << QStringLiteral("x.mp3") << 0;
        QTest::newRow("a longer name first")
            << QStringList{"/m/xa.mp3", "/n/a.mp3"} << QStringLiteral("a.mp3") << 0;
        QTest::newRow("the exact name first")
            << QStringList{"/m/a.mp3", "/n/xa.mp3"} << QStringLiteral("xa.mp3") << 1;
        QTest::newRow("letter case differs")
            << QStringList{"/m/A.MP3", "/n/a.mp3"} << QStringLiteral("a.mp3") << 1;
        QTest::newRow("no path ends with it")
            << QStringList{"/m/b.mp3", "/m/a.mp3x"} << QStringLiteral("a.mp3") << -1;
        QTest::newRow("a name not in UTF-8")
            << QStringList{"/m/caf\u00e9.flac", FileNameFromBytes("/n/caf\xe9.flac")} << LatinName << 1;
        // U+1F4E9 ends in the unit that stands for the byte 0xE9 alone.
        QTest::newRow("half of a character")
            << QStringList{"/m/\U0001F4E9.flac", FileNameFromBytes("/n/\xe9.flac")}
            << FileNameFromBytes("\xe9.flac") << 1;
        QTest::newRow("an empty name") << QStringList{"/m/a.mp3"} << QString() << -1;
    }
    void doubleClickPlaysTheFirstPathEndingWithTheName() {
        QFETCH(QStringList, musicList);
        QFETCH(QString, name);
        QFETCH(int, played);
        PlayerRig rig;
        rig.state.MusicList = musicList + QStringList{"/other/playing.mp3"};
        rig.sequencer.SiradakiSarkiCal(rig.state.MusicList.size() - 1);
        for (int i = 0; i < 3; ++i)
            rig.counter.IstatistikEkleSarkiBasladi(name);
        Window window(rig);
        QVERIFY(window.Show());
        QCOMPARE(window.Names().first(), name);
        QCOMPARE(window.Rows().index(0, 0).data().toString(), ReadableFileName(name));

        window.form.ListView1DblClick(); // nothing selected
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        window.DoubleClick(0);
        if (played < 0) {
            QCOMPARE(rig.state.PlayHistoryList.size(), 1);
            QCOMPARE(rig.state.CurrentFile, QStringLiteral("/other/playing.mp3"));
        } else {
            QCOMPARE(rig.state.PlayHistoryList.size(), 2);
            QCOMPARE(rig.state.CurrentFile, musicList[played]);
            QCOMPARE(rig.state.SongIndex, played);
        }
    }

    // "Statistics" in the whole player: each use opens one more window, each searches on its
    // own, a double-click plays through the player, and a closed window is destroyed.
    void eachCommandOpensAnIndependentWindow() {
        QTemporaryDir exe, userData;
        InstallProgramCopy(exe.path());
        FakeDialogs dialogs;
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs);
        TAppForm app(environment);
        QVERIFY(app.Created());
        app.State.MusicList = {"/music/a.mp3", "/music/b.mp3"};
        CountStartsOf(*app.Counter, {"b.mp3", "a.mp3"});

        app.Menu.Statistics1->trigger();
        app.ControlForm->show();
        QApplication::setActiveWindow(app.ControlForm);
        QVERIFY(QTest::qWaitForWindowActive(app.ControlForm));
        QTest::keyClick(app.ControlForm, Qt::Key_T, Qt::ControlModifier);
        const QList<TFormStatistics*> forms = app.findChildren<TFormStatistics*>();
        QCOMPARE(forms.size(), 2);
        QVERIFY(forms[0]->isVisible() && forms[1]->isVisible());
        QCOMPARE(forms[0]->ListView1->model()->rowCount(), 2);

        forms[0]->Edit1->setText(QStringLiteral("b."));
        QCOMPARE(forms[0]->ListView1->model()->rowCount(), 1);
        QCOMPARE(forms[1]->ListView1->model()->rowCount(), 2);

        // The row double-clicked, not the first one.
        QVERIFY(QTest::qWaitForWindowExposed(forms[1]));
        DoubleClickRow(forms[1]->ListView1, 1);
        QCOMPARE(app.State.CurrentFile, QStringLiteral("/music/b.mp3"));

        QPointer<TFormStatistics> closed(forms[0]);
        QVERIFY(closed->close());
        QTRY_VERIFY(!closed);
        QCOMPARE(app.findChildren<TFormStatistics*>(), QList<TFormStatistics*>{forms[1]});
        QVERIFY(dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TestStatsForm)
#include "tst_statsform.moc"
