/*
 * Tests how the play counter writes starts and finishes into the FILES table of the statistics
 * database, driven through a PlayerRig that wires the counter, the sequencer, the store and fake
 * dialogs together. Counting is keyed by the bare file name, with at most one row per name, and
 * names are stored byte for byte as given. A failed database write shows up as a dialog message
 * and does not stop playback. Each test builds its own rig and checks the table through the
 * store's raw sqlite handle.
 */
#include "platform/os/FileNames.h"
#include "support/PlayerRig.h"
#include "support/TestFolders.h"

#include <QSet>
#include <QTest>
#include <sqlite3.h>

namespace {
// Runs SQL straight on the handle to set up odd table contents; a failing statement is recorded by
// QCOMPARE, which only returns from this helper, so the caller goes on.
void exec(sqlite3* db, const char* sql) {
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
}
// Counts the rows of FILES, so a test can tell that counting reused a row instead of adding one.
int rows(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from FILES;", -1, &s, nullptr);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
}
} // namespace

class TestStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A start adds to the first counter of the pair from Counts and a finish to the second, so two
    // starts and one finish on one name give (2, 1) in a single row.
    void startsAndFinishesAreCountedByName() {
        PlayerRig rig;
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("x.mp3"));
        QCOMPARE(rig.Counts(QStringLiteral("x.mp3")), qMakePair(1, 0));
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("x.mp3"));
        rig.counter.IstatistikEkleSarkiBitti(QStringLiteral("x.mp3"));
        QCOMPARE(rig.Counts(QStringLiteral("x.mp3")), qMakePair(2, 1));
        QCOMPARE(rows(rig.stats.Handle()), 1);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // Playing indexes 0 and 1 counts a start for each under the bare name "x.mp3", so the two
    // folders add up to (2, 0) in one row.
    void filesOfOneNameInTwoFoldersShareARow() {
        PlayerRig rig;
        rig.state.MusicList = {QStringLiteral("/A/x.mp3"), QStringLiteral("/B/x.mp3")};
        rig.sequencer.SiradakiSarkiCal(0);
        rig.sequencer.SiradakiSarkiCal(1);
        QCOMPARE(rig.Counts(QStringLiteral("x.mp3")), qMakePair(2, 0));
        QCOMPARE(rows(rig.stats.Handle()), 1);
    }

    // A finish for a name that has no row neither inserts one nor reports an error.
    void aFinishWithoutARowWritesNothing() {
        PlayerRig rig;
        rig.counter.IstatistikEkleSarkiBitti(QStringLiteral("never started.mp3"));
        QCOMPARE(rows(rig.stats.Handle()), 0);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // Names with a quote, SQL text, LIKE wildcards, characters outside ASCII (one outside the
    // basic plane) and a case-only variant of "x.mp3".
    void namesAreStoredAsTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("Don't Stop.mp3");
        QTest::newRow("sql") << QStringLiteral("x'); drop table FILES; --.mp3");
        QTest::newRow("percent and underscore") << QStringLiteral("100%_live.mp3");
        QTest::newRow("unicode") << QStringLiteral("\u015eark\u0131 \U0001F3B5.mp3");
        QTest::newRow("case differs") << QStringLiteral("X.MP3");
    }
    // With "x.mp3" started once beside it, exactly two rows must remain: "X.MP3" is not merged
    // with "x.mp3", and the SQL-like name drops no table.
    void namesAreStoredAsTheyAre() {
        QFETCH(QString, name);
        PlayerRig rig;
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("x.mp3"));
        rig.counter.IstatistikEkleSarkiBasladi(name);
        rig.counter.IstatistikEkleSarkiBasladi(name);
        rig.counter.IstatistikEkleSarkiBitti(name);
        QCOMPARE(rig.Counts(name), qMakePair(2, 1));
        QCOMPARE(rig.Counts(QStringLiteral("x.mp3")), qMakePair(1, 0));
        QCOMPARE(rows(rig.stats.Handle()), 2);
    }

    // Two names that differ only in a byte that is not UTF-8 are two files: each keeps its
    // row, under its own bytes.
    void namesThatAreNotUtf8KeepTheirBytes() {
        PlayerRig rig;
        // The two names differ only in one byte that is not valid UTF-8 on its own.
        const QByteArray acute("02 caf\xe9.flac"), grave("02 caf\xe8.flac");
        rig.counter.IstatistikEkleSarkiBasladi(FileNameFromBytes(acute));
        rig.counter.IstatistikEkleSarkiBasladi(FileNameFromBytes(grave));
        rig.counter.IstatistikEkleSarkiBasladi(FileNameFromBytes(grave));
        rig.counter.IstatistikEkleSarkiBitti(FileNameFromBytes(acute));
        QCOMPARE(rig.Counts(FileNameFromBytes(acute)), qMakePair(1, 1));
        QCOMPARE(rig.Counts(FileNameFromBytes(grave)), qMakePair(2, 0));
        QCOMPARE(rows(rig.stats.Handle()), 2);
        // FILENAME is read back as a blob and compared with the raw byte arrays, so the column
        // must hold the original bytes rather than a re-encoded form.
        QSet<QByteArray> stored;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(rig.stats.Handle(), "select FILENAME from FILES;", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            stored.insert(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0)));
        sqlite3_finalize(s);
        QCOMPARE(stored, (QSet<QByteArray>{acute, grave}));
    }

    // A row with NULL counters behaves as zero: a finish gives (0, 1), then a start gives (1, 1).
    void nullCountersCountFromZero() {
        PlayerRig rig;
        exec(rig.stats.Handle(), "insert into FILES (FILENAME, START, FINISH) values ('n.mp3', NULL, NULL);");
        rig.counter.IstatistikEkleSarkiBitti(QStringLiteral("n.mp3"));
        QCOMPARE(rig.Counts(QStringLiteral("n.mp3")), qMakePair(0, 1));
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("n.mp3"));
        QCOMPARE(rig.Counts(QStringLiteral("n.mp3")), qMakePair(1, 1));
    }

    // Counters stored as text '5' and '2' are still added to: one start gives (6, 2), and the
    // finish is left at 2.
    void countersWrittenAsTextByOlderCopiesStillCount() {
        PlayerRig rig;
        exec(rig.stats.Handle(), "insert into FILES (FILENAME, START, FINISH) values ('t.mp3', '5', '2');");
        rig.counter.IstatistikEkleSarkiBasladi(QStringLiteral("t.mp3"));
        QCOMPARE(rig.Counts(QStringLiteral("t.mp3")), qMakePair(6, 2));
    }

    // With FILES dropped, playing song 0 shows the sqlite error once, yet the song still enters
    // the play history; a later finish shows a second message, so each failing write reports on
    // its own.
    void failuresAreShownAndPlaybackGoesOn() {
        PlayerRig rig;
        exec(rig.stats.Handle(), "drop table FILES;");
        rig.state.MusicList = PlayerRig::Names(2);
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.dialogs.texts(),
                 QStringList{QStringLiteral("Exception raised with message: no such table: FILES")});
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        rig.counter.IstatistikEkleSarkiBitti(QStringLiteral("song00.mp3"));
        QCOMPARE(rig.dialogs.messages.size(), 2);
    }

    // Skipped when the user's file permission bits have no effect, because the store could then
    // write anyway.
    void readOnlyDatabase() {
        if (PermissionsAreIgnored())
            QSKIP("permission bits do not stop this user");
        PlayerRig rig;
        const QString file = rig.data.filePath(QStringLiteral("stats.db"));
        // The rig's own stats.db is made owner-read-only, and a second store and counter are built
        // over it.
        QFile::setPermissions(file, QFile::ReadOwner);
        StatsStore store;
        QVERIFY(!store.Open(file));
        PlayCounter counter(store, rig.dialogs);
        counter.IstatistikEkleSarkiBasladi(QStringLiteral("x.mp3"));
        QCOMPARE(rig.dialogs.texts(),
                 QStringList{
                     QStringLiteral("Exception raised with message: attempt to write a readonly database")});
    }

    // Opening a missing file returns sqlite's message, and the counter built over that store
    // repeats it when counting; the last check shows the open did not create the file.
    void unopenedDatabaseReportsWhy() {
        PlayerRig rig;
        StatsStore store;
        QCOMPARE(store.Open(rig.data.filePath(QStringLiteral("missing.db"))),
                 QStringLiteral("unable to open database file"));
        PlayCounter counter(store, rig.dialogs);
        counter.IstatistikEkleSarkiBasladi(QStringLiteral("x.mp3"));
        QCOMPARE(rig.dialogs.texts(),
                 QStringList{QStringLiteral("Exception raised with message: unable to open database file")});
        QVERIFY(!QFile::exists(rig.data.filePath(QStringLiteral("missing.db"))));
    }
};

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
