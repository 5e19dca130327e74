/*
 * Checks an INI settings reader and writer against real files: each IniFile call reads or rewrites
 * settings.ini on its own, as shown by editing the file between a write and a read. Reads match
 * section and key names without regard to letter case, take the first of duplicate keys or
 * sections, and fall back to the caller's default for anything missing or unreadable. A write
 * replaces or appends one key line ending in CR LF and keeps every other byte of the file. A
 * refused write throws GipError naming the full path and leaves the old file as it was.
 */
#include "platform/ini/IniFile.h"
#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"
#include "support/TestFolders.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString S = QStringLiteral("Settings");
}

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path() const { return dir_.filePath(QStringLiteral("settings.ini")); }

private Q_SLOTS:
    // Runs before every test and row, so each case starts with no settings.ini while dir_ stays
    // the same.
    void init() { QFile::remove(path()); }

    void firstWriteCreatesSectionAndKey() {
        IniFile ini(path());
        QVERIFY(!QFile::exists(path()));
        ini.WriteString(S, QStringLiteral("SourceDirectory"), QStringLiteral("/home/me/Music"));
        // A write to a missing file creates it with the section header and the key, each line
        // ending in CR LF.
        QCOMPARE(ReadBytes(path()), QByteArray("[Settings]\r\nSourceDirectory=/home/me/Music\r\n"));
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString def = QStringLiteral("<default>");
        // A null array leaves settings.ini absent.
        QTest::newRow("missing file") << QByteArray() << "Engine" << def;
        QTest::newRow("key case") << QByteArray("[Settings]\r\nENGINE=MPlayer\r\n") << "engine"
                                  << "MPlayer";
        QTest::newRow("section case") << QByteArray("[settings]\nEngine=MPlayer\n") << "Engine"
                                      << "MPlayer";
        // A key present with an empty value gives "", not the default.
        QTest::newRow("empty value is not missing")
            << QByteArray("[Settings]\r\nPlayNotifications=\r\n") << "PlayNotifications"
            << "";
        // Blanks around both key and value are dropped.
        QTest::newRow("blanks around") << QByteArray("[Settings]\r\n  Engine  =  Bass  \r\n") << "Engine"
                                       << "Bass";
        QTest::newRow("first of duplicates")
            << QByteArray("[Settings]\nShuffle=OFF\nShuffle=ON\n") << "Shuffle"
            << "OFF";
        QTest::newRow("first of duplicate sections")
            << QByteArray("[Settings]\nA=1\n[Settings]\nA=2\nB=3\n") << "A"
            << "1";
        QTest::newRow("other section") << QByteArray("[Other]\nEngine=MPlayer\n") << "Engine" << def;
        QTest::newRow("no section at all") << QByteArray("Engine=MPlayer\n") << "Engine" << def;
        // Bytes that are not text give the default instead of failing.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[Set\x01tings]\x00=\x9c", 13) << "Engine" << def;
        // Double quotes around a value are removed on read.
        QTest::newRow("quoted value") << QByteArray("[Settings]\nEngine=\"MPlayer\"\n") << "Engine"
                                      << "MPlayer";
        // The row named for UTF-16 must read back the accented character.
        QTest::newRow("utf-16 file") << QByteArray(
                                            "\xff\xfe[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\n\0A\0=\0\xe9\0\n\0", 32)
                                     << "A" << QStringLiteral("\u00e9");
    }
    void reads() {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!file.isNull())
            WriteBytes(path(), file);
        QCOMPARE(IniFile(path()).ReadString(S, key, QStringLiteral("<default>")), expected);
    }

    void readInteger_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("5") << 5;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        // A 0x prefix reads as hex, so 0x1F gives 31; trailing text, an empty value or a number
        // beyond 32 bits gives the default, -7.
        QTest::newRow("hex") << QByteArray("0x1F") << 31;
        QTest::newRow("not a number") << QByteArray("abc") << -7;
        QTest::newRow("number then text") << QByteArray("12abc") << -7;
        QTest::newRow("empty") << QByteArray("") << -7;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << -7;
    }
    void readInteger() {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        WriteBytes(path(), "[Settings]\r\nLastPlayed=" + value + "\r\n");
        QCOMPARE(IniFile(path()).ReadInteger(S, QStringLiteral("LastPlayed"), -7), expected);
    }

    void integerRoundTrip() {
        IniFile ini(path());
        // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not
        // fit in an int; it must come back unchanged.
        ini.WriteInteger(S, QStringLiteral("LastPlayed"), -2147483647 - 1);
        QCOMPARE(ini.ReadInteger(S, QStringLiteral("LastPlayed"), 0), -2147483647 - 1);
    }

    void longValuesComeBackCut() {
        IniFile ini(path());
        const QString value(3000, QLatin1Char('x'));
        ini.WriteString(S, QStringLiteral("SourceDirectory"), value);
        // A 3000-character value is written, but only its first 2047 characters come back.
        QCOMPARE(ini.ReadString(S, QStringLiteral("SourceDirectory"), QString()), value.left(2047));
    }

    void unicodeRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("accents") << QStringLiteral("/m\u00fcsic/Caf\u00e9");
        QTest::newRow("cjk and emoji") << QStringLiteral("/\u97f3\u697d/\U0001F3B5");
        QTest::newRow("blanks kept") << QStringLiteral("  spaced  ");
        QTest::newRow("quotes kept") << QStringLiteral("\"quoted\"");
        QTest::newRow("single quotes kept") << QStringLiteral("'x'");
        // The line breaks must come back unchanged and must not create an Engine key, which the
        // check that Engine still gives the default confirms.
        QTest::newRow("line breaks cannot add keys") << QStringLiteral("a\r\nEngine=MPlayer\nb");
        QTest::newRow("backslashes") << QStringLiteral("C:\\new\\r");
        QTest::newRow("equals sign") << QStringLiteral("a=b");
        // A folder name made from bytes that are not valid UTF-8 must survive the write and the
        // read.
        QTest::newRow("a folder name that is not utf-8") << FileNameFromBytes("/m/caf\xe9");
    }
    void unicodeRoundTrip() {
        QFETCH(QString, value);
        IniFile ini(path());
        ini.WriteString(S, QStringLiteral("SourceDirectory"), value);
        QCOMPARE(ini.ReadString(S, QStringLiteral("SourceDirectory"), QString()), value);
        QCOMPARE(ini.ReadString(S, QStringLiteral("Engine"), QStringLiteral("none")), QStringLiteral("none"));
    }

    void writeKeepsEveryOtherLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // Only the target line changes: it keeps the lower-case line's place but is written with
        // the given key's case and a CR LF end, while the other lines keep their LF ends and raw
        // bytes.
        QTest::newRow("replace in place")
            << QByteArray("; mine\n[Other]\nX=\xff\xfe\n[Settings]\nshuffle=ON\nEngine=Bass\n")
            << QByteArray("; mine\n[Other]\nX=\xff\xfe\n[Settings]\nShuffle=OFF\r\nEngine=Bass\n");
        // A missing key is added after the last key of its section, ahead of the blank line.
        QTest::newRow("append to section")
            << QByteArray("[Settings]\nEngine=Bass\n\n[Other]\nY=1\n")
            << QByteArray("[Settings]\nEngine=Bass\nShuffle=OFF\r\n\n[Other]\nY=1\n");
        QTest::newRow("first duplicate") << QByteArray("[Settings]\r\nShuffle=ON\r\nShuffle=ON\r\n")
                                         << QByteArray("[Settings]\r\nShuffle=OFF\r\nShuffle=ON\r\n");
        // A file that ends without a line break gets one before the new section is added.
        QTest::newRow("no last line end")
            << QByteArray("[Other]\nY=1") << QByteArray("[Other]\nY=1\r\n[Settings]\r\nShuffle=OFF\r\n");
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4)
                                << QByteArray("\x00\x01\x02\xff\r\n[Settings]\r\nShuffle=OFF\r\n", 31);
        // A 100000-byte line must pass through untouched.
        const QByteArray longLine(100000, 'z');
        QTest::newRow("very long line") << "[Settings]\n" + longLine + "\n"
                                        << "[Settings]\n" + longLine + "\nShuffle=OFF\r\n";
    }
    void writeKeepsEveryOtherLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WriteBytes(path(), before);
        IniFile(path()).WriteString(S, QStringLiteral("Shuffle"), QStringLiteral("OFF"));
        QCOMPARE(ReadBytes(path()), after);
    }

    void nothingIsCachedBetweenCalls() {
        IniFile ini(path());
        ini.WriteInteger(S, QStringLiteral("LastPlayed"), 3);
        // The file is rewritten behind the object's back, and the next read gives 9, so nothing is
        // held between calls.
        WriteBytes(path(), "[Settings]\nLastPlayed=9\n");
        QCOMPARE(ini.ReadInteger(S, QStringLiteral("LastPlayed"), -1), 9);
    }

    void refusedWriteRaisesTheFullPath() {
        const QString missing = dir_.filePath(QStringLiteral("gone/settings.ini"));
        IniFile ini(missing);
        try {
            ini.WriteString(S, QStringLiteral("Shuffle"), QStringLiteral("OFF"));
            QFAIL("the write should have been refused");
        } catch (const GipError& error) {
            QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + missing);
        }
    }

    void refusedWriteLeavesTheFileAlone() {
        // Skipped where permission bits do not stop the current user, since then the write would
        // succeed.
        if (PermissionsAreIgnored())
            QSKIP("permission bits do not stop this user");
        WriteBytes(path(), "[Settings]\nShuffle=ON\n");
        // With the folder read-only nothing can be written into it; the write must throw, and the
        // permissions are restored before the file is read back to confirm it kept its bytes.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
        IniFile ini(path());
        QVERIFY_THROWS_EXCEPTION(GipError,
                                 ini.WriteString(S, QStringLiteral("Shuffle"), QStringLiteral("OFF")));
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(ReadBytes(path()), QByteArray("[Settings]\nShuffle=ON\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
