/*
 * Tests reading and writing line files through ReadTextLines and WriteTextLines, and Favorites
 * loading and saving through them. A leading byte-order mark chooses the encoding, and a file
 * without one is read as Ansi. Lines split on CR, LF or CRLF, and the text ends at a NUL. Writing
 * puts the chosen encoding's mark first and CRLF after every line. A path that cannot be opened
 * raises GipError. Raw bytes go in with WriteBytes and are checked with ReadBytes.
 */
#include "lists/Favorites.h"
#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"
#include "platform/os/TextLineFile.h"
#include "support/TestFolders.h"

#include <QTemporaryDir>
#include <QTest>

class TestTextLineFile : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so every test uses the same favorites.txt, each
    // overwriting the previous one.
    QTemporaryDir dir_;
    QString path() const { return dir_.filePath(QStringLiteral("favorites.txt")); }

private Q_SLOTS:
    void reads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // The encoding is carried as an int and compared as int(TextEncoding).
        QTest::addColumn<int>("encoding");
        const int ansi = int(TextEncoding::Ansi);
        QTest::newRow("empty file") << QByteArray() << QStringList() << ansi;
        // A line end at the end of the file adds no empty last line.
        QTest::newRow("crlf") << QByteArray("/a.mp3\r\n/b.mp3\r\n") << QStringList{"/a.mp3", "/b.mp3"}
                              << ansi;
        QTest::newRow("mixed line ends")
            << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"} << ansi;
        QTest::newRow("empty lines kept")
            << QByteArray("a\r\n\r\n\nb\r\n") << QStringList{"a", "", "", "b"} << ansi;
        // The explicit length keeps the embedded NUL; everything after it, including "c" and "d",
        // is dropped.
        QTest::newRow("text ends at NUL")
            << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << QStringList{"a", "b"} << ansi;
        // Only the first UTF-8 mark is consumed; the second stays as U+FEFF at the start of the
        // line.
        QTest::newRow("a second mark is text")
            << QByteArray("\xef\xbb\xbf\xef\xbb\xbf/x\r\n") << QStringList{QStringLiteral("\ufeff/x")}
            << int(TextEncoding::Utf8);
        QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbf/Caf\xc3\xa9.mp3\r\n")
                                    << QStringList{QStringLiteral("/Caf\u00e9.mp3")}
                                    << int(TextEncoding::Utf8);
        // 12 bytes: a two-byte mark plus five two-byte units ('/', U+00E9, CR, LF, 'x').
        QTest::newRow("utf-16 le") << QByteArray("\xff\xfe/\0\xe9\0\r\0\n\0x\0", 12)
                                   << QStringList{QStringLiteral("/\u00e9"), "x"}
                                   << int(TextEncoding::Utf16LE);
        QTest::newRow("utf-16 be") << QByteArray("\xfe\xff\0/\0\xe9\0\n", 8)
                                   << QStringList{QStringLiteral("/\u00e9")} << int(TextEncoding::Utf16BE);
        // Seven bytes leave a lone trailing byte after "ab", which is dropped.
        QTest::newRow("utf-16 odd length") << QByteArray("\xff\xfe"
                                                         "a\0b\0c",
                                                         7)
                                           << QStringList{"ab"} << int(TextEncoding::Utf16LE);
        // A NUL code unit ends UTF-16 text just as a NUL byte ends eight-bit text, so "b" is lost.
        QTest::newRow("utf-16 NUL") << QByteArray("\xff\xfe"
                                                  "a\0\0\0b\0",
                                                  8)
                                    << QStringList{"a"} << int(TextEncoding::Utf16LE);
        // Kept as the file names they may be, to be written back the same (FileNames.h).
        QTest::newRow("binary") << QByteArray("\x80\x81\xfe\r\x01", 5)
                                << QStringList{FileNameFromBytes("\x80\x81\xfe"), "\x01"} << ansi;
    }
    void reads() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(int, encoding);
        WriteBytes(path(), bytes);
        const TextLines read = ReadTextLines(path());
        QCOMPARE(read.lines, lines);
        QCOMPARE(int(read.encoding), encoding);
    }

    void writesWithCrLfAndMark_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ansi") << int(TextEncoding::Ansi) << QByteArray("a\r\n\r\n");
        QTest::newRow("utf-8") << int(TextEncoding::Utf8)
                               << QByteArray("\xef\xbb\xbf"
                                             "a\r\n\r\n");
        QTest::newRow("utf-16 le") << int(TextEncoding::Utf16LE)
                                   << QByteArray("\xff\xfe"
                                                 "a\0\r\0\n\0\r\0\n\0",
                                                 12);
    }
    // Lines {"a", ""} show that the empty last line also gets its CRLF: Ansi gives "a\r\n\r\n",
    // UTF-8 adds its three-byte mark, and UTF-16 LE takes 2 + 5 × 2 = 12 bytes.
    void writesWithCrLfAndMark() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        WriteTextLines(path(), {QStringLiteral("a"), QString()}, TextEncoding(encoding));
        QCOMPARE(ReadBytes(path()), bytes);
    }

    // Even with no lines the mark is written.
    void emptyListWritesOnlyTheMark() {
        WriteTextLines(path(), {}, TextEncoding::Utf8);
        QCOMPARE(ReadBytes(path()), QByteArray("\xef\xbb\xbf"));
    }

    // Both a missing file on read and a missing directory on write raise GipError.
    void missingFileRaises() {
        QVERIFY_THROWS_EXCEPTION(GipError, ReadTextLines(dir_.filePath(QStringLiteral("none.txt"))));
        QVERIFY_THROWS_EXCEPTION(
            GipError, WriteTextLines(dir_.filePath(QStringLiteral("no/dir.txt")), {}, TextEncoding::Ansi));
    }

    // A favorite whose name is not UTF-8 comes back from the file as the same name, in every
    // encoding; the eight-bit ones hold the name's own bytes.
    void namesThatAreNotUtf8KeepTheirBytes_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ansi") << int(TextEncoding::Ansi) << QByteArray("/m/02 caf\xe9.flac\r\n");
        QTest::newRow("utf-8") << int(TextEncoding::Utf8) << QByteArray("\xef\xbb\xbf/m/02 caf\xe9.flac\r\n");
        // An empty byte array skips the byte check, so the UTF-16 rows only test the round trip.
        QTest::newRow("utf-16 le") << int(TextEncoding::Utf16LE) << QByteArray();
        QTest::newRow("utf-16 be") << int(TextEncoding::Utf16BE) << QByteArray();
    }
    void namesThatAreNotUtf8KeepTheirBytes() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        // In the Ansi and UTF-8 rows the written file holds the name's own bytes, even though that
        // byte is not valid UTF-8, and reading gives back the same string and encoding.
        const QStringList names{FileNameFromBytes("/m/02 caf\xe9.flac")};
        WriteTextLines(path(), names, TextEncoding(encoding));
        if (!bytes.isEmpty())
            QCOMPARE(ReadBytes(path()), bytes);
        const TextLines read = ReadTextLines(path());
        QCOMPARE(read.lines, names);
        QCOMPARE(int(read.encoding), encoding);
    }

    // A file read with a UTF-8 mark is saved with it again, and the appended name is written as
    // its UTF-8 bytes after the kept first line.
    void favoritesKeepTheirEncoding() {
        WriteBytes(path(), "\xef\xbb\xbf/x/Caf\xc3\xa9.mp3\r\n");
        Favorites favorites;
        favorites.Load(path());
        favorites.FavoritesList.append(QStringLiteral("/y/\u97f3.mp3"));
        favorites.Save(path());
        QCOMPARE(ReadBytes(path()), QByteArray("\xef\xbb\xbf/x/Caf\xc3\xa9.mp3\r\n/y/\xe9\x9f\xb3.mp3\r\n"));
    }

    // A load that throws leaves the earlier list as it was.
    void failedLoadKeepsTheList() {
        Favorites favorites;
        favorites.FavoritesList = {QStringLiteral("/kept.mp3")};
        QVERIFY_THROWS_EXCEPTION(GipError, favorites.Load(dir_.filePath(QStringLiteral("missing.txt"))));
        QCOMPARE(favorites.FavoritesList, QStringList{QStringLiteral("/kept.mp3")});
    }
};

QTEST_GUILESS_MAIN(TestTextLineFile)
#include "tst_textlinefile.moc"
