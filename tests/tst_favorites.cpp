// The favorites button's toggle and what it leaves in favorites.txt.
#include "lists/Favorites.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Toggle returns the caption for the song's next state, so every row compares against one of these
// two exact strings, ampersand included.
const QString Add = QStringLiteral("Add to &Favorites");
const QString Remove = QStringLiteral("Remove from &Favorites");

// Builds the bytes expected in favorites.txt: each entry as UTF-8 followed by CR LF, the last one
// included, so {"/m/a.mp3"} gives "/m/a.mp3\r\n" and an empty list gives no bytes.
QByteArray CrLfLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

} // namespace

class TestFavorites : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so every test function and row shares one folder, and
    // cleanup is what keeps the rows apart.
    QTemporaryDir dir_;
    QString file() const { return dir_.filePath(QStringLiteral("favorites.txt")); }

private Q_SLOTS:
    // Runs after every row, so a file written by one row cannot make the next row's exists() check
    // pass.
    void cleanup() { QFile::remove(file()); }

    // The caption decides; the list is written after every change it makes.
    void toggle_data() {
        // list is the list before the call, caption and current are what Toggle receives, after
        // and newCaption are what must follow, and writes says whether favorites.txt must exist
        // afterwards.
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("newCaption");
        QTest::addColumn<bool>("writes");
        const QStringList ab{"/m/a.mp3", "/m/b.mp3"};
        QTest::newRow("add") << ab << Add << "/m/c.mp3" << QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}
                             << Remove << true;
        // Adding a song already listed keeps the list as it was and writes nothing, yet the
        // caption still turns to Remove.
        QTest::newRow("add a song already listed") << ab << Add << "/m/b.mp3" << ab << Remove << false;
        // All three copies of a go, not just the first, which leaves only b.
        QTest::newRow("remove takes every copy")
            << QStringList{"/m/a.mp3", "/m/b.mp3", "/m/a.mp3", "/m/a.mp3"} << Remove << "/m/a.mp3"
            << QStringList{"/m/b.mp3"} << Add << true;
        // Unlike the duplicate add, removing an absent song still writes the file, with the list
        // unchanged.
        QTest::newRow("remove a song not listed") << ab << Remove << "/m/c.mp3" << ab << Add << true;
        // Paths are compared with letter case, so these count as two separate entries.
        QTest::newRow("letter case makes another song, added")
            << QStringList{"/m/Song.mp3"} << Add << "/m/song.mp3" << QStringList{"/m/Song.mp3", "/m/song.mp3"}
            << Remove << true;
        QTest::newRow("letter case makes another song, removed")
            << QStringList{"/m/Song.mp3", "/m/song.mp3"} << Remove << "/m/song.mp3"
            << QStringList{"/m/Song.mp3"} << Add << true;
        // An empty song path returns the given caption unchanged and touches neither the list nor
        // the file, whichever caption comes in.
        QTest::newRow("no song chosen yet") << ab << Add << "" << ab << Add << false;
        QTest::newRow("no song chosen yet, other caption") << ab << Remove << "" << ab << Remove << false;
    }
    void toggle() {
        QFETCH(QStringList, list);
        QFETCH(QString, caption);
        QFETCH(QString, current);
        QFETCH(QStringList, after);
        QFETCH(QString, newCaption);
        QFETCH(bool, writes);
        Favorites favorites;
        // The list is set directly rather than loaded, so no file exists before Toggle and any
        // file found afterwards was written by Toggle.
        favorites.FavoritesList = list;
        QCOMPARE(favorites.Toggle(caption, current, file()), newCaption);
        QCOMPARE(favorites.FavoritesList, after);
        // Rows that must not write are checked only by the file being absent.
        QCOMPARE(QFile::exists(file()), writes);
        if (writes)
            QCOMPARE(ReadBytes(file()), CrLfLines(after));
    }

    // The encoding found at the last read, mark included, serves every later write, and the
    // file reads back as it was written. Without a file at start the locale's encoding
    // (UTF-8 here) is used, without a mark.
    void encodingIsKept_data() {
        QTest::addColumn<QByteArray>("before"); // null: no favorites.txt
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("removed");
        // Each row gives the file before the test, the bytes after adding the song and the bytes
        // after removing it again; the written lines end in CR LF whatever the starting file used,
        // as the lone CR in the "no mark" row shows.
        QTest::newRow("utf-8 with mark")
            << QByteArray("\xef\xbb\xbf/m/a.mp3\n")
            << QByteArray("\xef\xbb\xbf/m/a.mp3\r\n/m/Caf\xc3\xa9 \xe2\x99\xab.mp3\r\n")
            << QByteArray("\xef\xbb\xbf/m/a.mp3\r\n");
        QTest::newRow("utf-16 le") << QByteArray("\xff\xfe/\0a\0\r\0", 8)
                                   << QByteArray("\xff\xfe/\0a\0\r\0\n\0/\0\xe9\0\x6b\x26\r\0\n\0", 20)
                                   << QByteArray("\xff\xfe/\0a\0\r\0\n\0", 10);
        QTest::newRow("utf-16 be") << QByteArray("\xfe\xff\0/\0a\0\r\0\n", 10)
                                   << QByteArray("\xfe\xff\0/\0a\0\r\0\n\0/\0\xe9\x26\x6b\0\r\0\n", 20)
                                   << QByteArray("\xfe\xff\0/\0a\0\r\0\n", 10);
        QTest::newRow("no mark") << QByteArray("/m/a.mp3\r")
                                 << QByteArray("/m/a.mp3\r\n/m/Caf\xc3\xa9 \xe2\x99\xab.mp3\r\n")
                                 << QByteArray("/m/a.mp3\r\n");
        // With no file at start, removing the only entry leaves zero bytes.
        QTest::newRow("no file") << QByteArray() << QByteArray("/m/Caf\xc3\xa9 \xe2\x99\xab.mp3\r\n")
                                 << QByteArray("");
    }
    void encodingIsKept() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, removed);
        // The two UTF-16 rows use a shorter song path so their expected byte arrays stay short;
        // the choice goes by the row's tag.
        const bool utf16 = QTest::currentDataTag() == QByteArray("utf-16 le") ||
                           QTest::currentDataTag() == QByteArray("utf-16 be");
        const QString song =
            utf16 ? QStringLiteral("/\u00e9\u266b") : QStringLiteral("/m/Caf\u00e9 \u266b.mp3");
        Favorites favorites;
        // A null before leaves Load uncalled, so the first write has no earlier encoding to
        // follow.
        if (!before.isNull()) {
            WriteBytes(file(), before);
            favorites.Load(file());
        }
        QCOMPARE(favorites.Toggle(Add, song, file()), Remove);
        QCOMPARE(ReadBytes(file()), added);

        // A fresh reader must get the same list back, which shows that the bytes decode with the
        // encoding they were written in.
        Favorites reread;
        reread.Load(file());
        QCOMPARE(reread.FavoritesList, favorites.FavoritesList);
        QCOMPARE(reread.FavoritesList.last(), song);

        QCOMPARE(favorites.Toggle(Remove, song, file()), Add);
        QCOMPARE(ReadBytes(file()), removed);
    }

    // A write that fails is passed over: the change stays in memory for the next write.
    void failedWriteKeepsTheChange() {
        Favorites favorites;
        // The folder "gone" is never created, so a write to this path fails.
        const QString nowhere = dir_.filePath(QStringLiteral("gone/favorites.txt"));
        // The failed write throws nothing and still flips the caption, and the song stays in the
        // list.
        QCOMPARE(favorites.Toggle(Add, QStringLiteral("/m/a.mp3"), nowhere), Remove);
        QCOMPARE(favorites.FavoritesList, QStringList{"/m/a.mp3"});
        // The next write, to a writable path, carries both songs, so the unsaved change is not
        // lost.
        QCOMPARE(favorites.Toggle(Add, QStringLiteral("/m/b.mp3"), file()), Remove);
        QCOMPARE(ReadBytes(file()), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestFavorites)
#include "tst_favorites.moc"
