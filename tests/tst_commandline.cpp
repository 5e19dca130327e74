// Files and folders named on the command line: how the program reads them, and the start-up
// that plays them as a drop on the control window would.
#include "app/AppForm.h"
#include "app/CommandLineItems.h"
#include "app/TrayIcon.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileNames.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using ByteList = QList<QByteArray>;

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Absolute, without "." and ".." steps or a trailing "/", relative ones from the working
    // folder, and every name's bytes kept, the working folder's too. Empty arguments name nothing.
    void itemsAreAbsoluteAndKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("workingFolder"); // inside a scratch folder W
        QTest::addColumn<ByteList>("arguments");
        QTest::addColumn<ByteList>("items"); // "W" stands for the scratch folder
        QTest::newRow("absolute") << QByteArray() << ByteList{"/music/rock"} << ByteList{"/music/rock"};
        QTest::newRow("trailing slash")
            << QByteArray() << ByteList{"/music/rock/"} << ByteList{"/music/rock"};
        QTest::newRow("the root") << QByteArray() << ByteList{"/"} << ByteList{"/"};
        QTest::newRow("relative") << QByteArray() << ByteList{"song.mp3"} << ByteList{"W/song.mp3"};
        QTest::newRow("the working folder") << QByteArray() << ByteList{"."} << ByteList{"W"};
        QTest::newRow("up and down") << QByteArray() << ByteList{"a/../b/./x.flac", "/m//n/"}
                                     << ByteList{"W/b/x.flac", "/m/n"};
        QTest::newRow("empty ones") << QByteArray() << ByteList{"", "/a", ""} << ByteList{"/a"};
        QTest::newRow("not UTF-8") << QByteArray() << ByteList{"/m/caf\xe9.flac"}
                                   << ByteList{"/m/caf\xe9.flac"};
        QTest::newRow("working folder not UTF-8")
            << QByteArray("\xe9t\xe9") << ByteList{"f\xeate.ogg"} << ByteList{"W/\xe9t\xe9/f\xeate.ogg"};
    }
    void itemsAreAbsoluteAndKeepTheirBytes() {
        QFETCH(QByteArray, workingFolder);
        QFETCH(ByteList, arguments);
        QFETCH(ByteList, items);
        QTemporaryDir scratch;
        const QByteArray w = FileNameToBytes(scratch.path());
        const QByteArray folder = workingFolder.isEmpty() ? w : w + '/' + workingFolder;
        if (!workingFolder.isEmpty())
            QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        char previous[4096];
        QVERIFY(getcwd(previous, sizeof previous));
        QCOMPARE(::chdir(folder.constData()), 0);
        std::vector<const char*> argv{"gip-music-player"};
        for (const QByteArray& argument : arguments)
            argv.push_back(argument.constData());
        const QStringList read = CommandLineItems(int(argv.size()), argv.data());
        QCOMPARE(::chdir(previous), 0);
        if (!workingFolder.isEmpty())
            ::rmdir(folder.constData());

        ByteList bytes;
        for (const QString& item : read)
            bytes.append(FileNameToBytes(item));
        for (QByteArray& item : items)
            if (item.startsWith('W'))
                item.replace(0, 1, w);
        QCOMPARE(bytes, items);
    }

    // An item named at start is dropped on the control window: its folder becomes the source at
    // once, one scan runs (not the stored folder's too), a file plays first, a folder starts
    // with the automatic choice, and no folder dialog asks. An item that is not there is
    // reported and start-up goes on as without it.
    void startUpPlaysTheItemsAsADrop_data() {
        QTest::addColumn<bool>("stored");       // settings.ini names the folder "other"
        QTest::addColumn<QStringList>("items"); // inside the music folder
        QTest::addColumn<QString>("source");    // inside the music folder; empty: none
        QTest::addColumn<QString>("first");     // the first song, inside the music folder; empty: none
        QTest::addColumn<int>("reported");      // items reported missing
        QTest::addColumn<int>("folderDialogs");
        // In list order x/one, x/three, x/two; the automatic choice in a new run takes index 1.
        QTest::newRow("a file") << false << QStringList{"x/two.wav"} << "x"
                                << "x/two.wav" << 0 << 0;
        QTest::newRow("a folder, another stored") << true << QStringList{"x"} << "x"
                                                  << "x/three.wav" << 0 << 0;
        QTest::newRow("a file, another stored") << true << QStringList{"x/one.wav"} << "x"
                                                << "x/one.wav" << 0 << 0;
        QTest::newRow("missing, nothing stored") << false << QStringList{"none.wav"} << ""
                                                 << "" << 1 << 1;
        QTest::newRow("missing, another stored") << true << QStringList{"x/none"} << "other"
                                                 << "other/o.wav" << 1 << 0;
        QTest::newRow("missing, then a file") << false << QStringList{"none.wav", "x/one.wav"} << "x"
                                              << "x/one.wav" << 1 << 0;
    }
    void startUpPlaysTheItemsAsADrop() {
        QFETCH(bool, stored);
        QFETCH(QStringList, items);
        QFETCH(QString, source);
        QFETCH(QString, first);
        QFETCH(int, reported);
        QFETCH(int, folderDialogs);
        QTemporaryDir exe;
        QTemporaryDir userData;
        QTemporaryDir music;
        InstallProgramCopy(exe.path());
        QDir(music.path()).mkpath(QStringLiteral("x"));
        QDir(music.path()).mkpath(QStringLiteral("other"));
        for (const char* song : {"x/one.wav", "x/two.wav", "x/three.wav", "other/o.wav"})
            WriteToneWav(music.filePath(QLatin1String(song)), 5);
        const QString other = music.filePath(QStringLiteral("other"));
        WriteBytes(exe.filePath(QStringLiteral("settings.ini")),
                   "[Settings]\r\nShuffle=OFF\r\nPlayNotifications=ON\r\n" +
                       (stored ? "SourceDirectory=" + other.toUtf8() + "\r\n" : QByteArray()));

        FakeDialogs dialogs;
        RecordingShell shell;
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs, &shell);
        for (const QString& item : items)
            environment.openItems.append(music.filePath(item));
        TAppForm app(environment);

        const QString expectedSource = source.isEmpty() ? QString() : music.filePath(source);
        QTRY_COMPARE(app.State.SourceDirectory, expectedSource);
        if (first.isEmpty()) {
            QTest::qWait(500);
            QVERIFY(app.State.PlayHistoryList.isEmpty());
        } else {
            QTRY_VERIFY(!app.State.PlayHistoryList.isEmpty());
            QCOMPARE(app.State.PlayHistoryList.first(), music.filePath(first));
        }
        QCOMPARE(IniFile(app.DataFolder + QStringLiteral("settings.ini"))
                     .ReadString(QStringLiteral("Settings"), QStringLiteral("SourceDirectory"), QString()),
                 expectedSource);
        QCOMPARE(dialogs.folderTitles.size(), folderDialogs);
        QCOMPARE(dialogs.messages.size(), reported);
        for (const FakeDialogs::Message& message : dialogs.messages) {
            QVERIFY2(message.text.startsWith(QStringLiteral("Cannot open \"") + music.path()) &&
                         message.text.endsWith(QLatin1String("\": there is no such file or folder.")),
                     qPrintable(message.text));
            QCOMPARE(message.caption, QStringLiteral("Warning"));
            QCOMPARE(message.icon, Dialogs::Icon::Warning);
        }
        // A drop leaves the folder button's hint as it was.
        QCOMPARE(app.ControlForm->ButtonSel->toolTip(), stored ? other : QString());
        if (!first.isEmpty()) {
            // One scan, announced before it ran: the stored folder was not scanned as well.
            QCOMPARE(app.TrayIcon1->BalloonsShown(), 2); // the scan's notice, the first song's
        }
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
