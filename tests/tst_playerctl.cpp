// The built program as the desktop's media controls see it: started headless on a folder named
// on its command line, on a session bus of the test's own, with no sound, and driven with
// playerctl as a person or a media key would. What playerctl says is checked against what the
// player did: the songs it chose, settings.ini and stats.db.
#include "support/AudioTestKit.h"
#include "support/PrivateBus.h"
#include "support/StatsCounts.h"
#include "support/TestFolders.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <sqlite3.h>
#include <sys/prctl.h>

namespace {

constexpr double SongSeconds = 30;
const QString Name = QStringLiteral("gipmusicplayer");

// A portable copy of the program in a folder of its own: settings and statistics stay beside it.
class Copy {
public:
    Copy(const QString& folder, const PrivateBus& bus) : folder_(folder) {
        QDir().mkpath(folder + QStringLiteral("/runtime"));
        QFile::setPermissions(folder + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(GIP_PLAYER), folder + QStringLiteral("/gip-music-player"));
        QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), folder + QStringLiteral("/empty.db"));
        WriteBytes(folder + QStringLiteral("/settings.ini"), "[Settings]\r\nShuffle=OFF\r\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("GIP_AUDIO_OUTPUT"), QStringLiteral("none"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        environment.insert(QStringLiteral("HOME"), folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(folder + QStringLiteral("/player.log"));
        // The player goes with the test, also when the test crashes.
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    ~Copy() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool Start(const QStringList& arguments) {
        process_.start(folder_ + QStringLiteral("/gip-music-player"), arguments);
        return process_.waitForStarted();
    }
    QProcess& Process() { return process_; }
    QString Log() const { return QString::fromUtf8(ReadBytes(folder_ + QStringLiteral("/player.log"))); }
    QString Setting(const QString& key) const {
        for (const QByteArray& line : ReadBytes(folder_ + QStringLiteral("/settings.ini")).split('\n'))
            if (line.startsWith(key.toUtf8() + '='))
                return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
        return QStringLiteral("<none>");
    }
    // START and FINISH of a song in the copy's stats.db.
    QPair<int, int> Counts(const QString& song) const {
        sqlite3* db = nullptr;
        QPair<int, int> counts{-1, -1};
        if (sqlite3_open_v2((folder_ + QStringLiteral("/stats.db")).toUtf8().constData(), &db,
                            SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            counts = StatsCounts(db, song);
        sqlite3_close(db);
        return counts;
    }

private:
    QString folder_;
    QProcess process_;
};

} // namespace

class TestPlayerctl : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Copy> player_;
    QString music_;

    // What playerctl prints for a command to the player, trimmed; exitCode gets its status.
    QString Ctl(QStringList arguments, int* exitCode = nullptr, const QString& player = Name) {
        if (!player.isEmpty())
            arguments = QStringList{QStringLiteral("-p"), player} + arguments;
        QProcess ctl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->Address());
        ctl.setProcessEnvironment(environment);
        ctl.start(QStringLiteral("playerctl"), arguments);
        if (!ctl.waitForFinished(10000))
            ctl.kill();
        if (exitCode)
            *exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }
    QString Title() { return Ctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}); }
    double Position() { return Ctl({QStringLiteral("position")}).toDouble(); }
    QString Song(const char* name) const { return music_ + QLatin1Char('/') + QLatin1String(name); }

private Q_SLOTS:
    void initTestCase() {
        QProcess probe;
        probe.start(QStringLiteral("playerctl"), {QStringLiteral("--version")});
        QVERIFY2(probe.waitForFinished(), "playerctl did not run (install it: tools/deps.sh test)");
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->Error().isEmpty(), qPrintable(bus_->Error()));
        music_ = scratch_.filePath(QStringLiteral("music"));
        QDir().mkpath(music_);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            WriteToneWav(Song(name), SongSeconds);
        player_ = std::make_unique<Copy>(scratch_.filePath(QStringLiteral("first")), *bus_);
        // As a person starts it on a folder: the folder is the only argument.
        QVERIFY2(player_->Start({music_}), qPrintable(player_->Process().errorString()));
    }

    // A folder on the command line is the source: stored at once, scanned, the automatic choice
    // starts (shuffle off, a fresh run: the second song). The player is offered to the desktop
    // and describes its song.
    void startsOnTheFolderItIsGiven() {
        QTRY_COMPARE_WITH_TIMEOUT(Ctl({QStringLiteral("status")}), QStringLiteral("Playing"), 15000);
        QCOMPARE(Ctl({QStringLiteral("-l")}, nullptr, {}), Name);
        QCOMPARE(player_->Setting(QStringLiteral("SourceDirectory")), music_);
        QCOMPARE(Title(), QStringLiteral("b.wav"));
        QCOMPARE(Ctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
                 QUrl::fromLocalFile(Song("b.wav")).toString(QUrl::FullyEncoded));
        QCOMPARE(Ctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
                 QString::number(qint64(SongSeconds * 1000000)));
        QCOMPARE(player_->Setting(QStringLiteral("LastPlayed")), QStringLiteral("1"));
        QCOMPARE(player_->Counts(QStringLiteral("b.wav")), qMakePair(1, 0));
    }

    // Next makes the automatic choice and stores it; Previous plays the song before, chosen by
    // its index, which is not stored. Each start is counted.
    void nextAndPreviousChooseSongs() {
        Ctl({QStringLiteral("next")});
        QTRY_COMPARE(Title(), QStringLiteral("c.wav"));
        QCOMPARE(player_->Setting(QStringLiteral("LastPlayed")), QStringLiteral("2"));
        Ctl({QStringLiteral("previous")});
        QTRY_COMPARE(Title(), QStringLiteral("b.wav"));
        QCOMPARE(player_->Setting(QStringLiteral("LastPlayed")), QStringLiteral("2"));
        QCOMPARE(player_->Counts(QStringLiteral("b.wav")), qMakePair(2, 0));
        QCOMPARE(player_->Counts(QStringLiteral("c.wav")), qMakePair(1, 0));
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    }

    // A paused song stands still and plays on from there.
    void pauseAndPlay() {
        Ctl({QStringLiteral("pause")});
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Paused"));
        const double paused = Position();
        QTest::qWait(400);
        QCOMPARE(Position(), paused);
        Ctl({QStringLiteral("play")});
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        QTRY_VERIFY(Position() > paused + 0.2);
        QVERIFY(Position() < paused + 5);
    }

    // Absolute and relative places, in seconds.
    void positionMovesTheSong() {
        Ctl({QStringLiteral("position"), QStringLiteral("10")});
        QVERIFY2(std::abs(Position() - 10) < 1, qPrintable(QString::number(Position())));
        Ctl({QStringLiteral("position"), QStringLiteral("4-")});
        QVERIFY2(std::abs(Position() - 6) < 1, qPrintable(QString::number(Position())));
        QCOMPARE(Title(), QStringLiteral("b.wav"));
    }

    // The volume takes the control window's nine levels: 0.3 is level 2 of 8.
    void volumeTakesTheBarsLevels() {
        Ctl({QStringLiteral("volume"), QStringLiteral("0.3")});
        QCOMPARE(Ctl({QStringLiteral("volume")}), QStringLiteral("0.250000"));
        Ctl({QStringLiteral("volume"), QStringLiteral("0.1+")});
        QCOMPARE(Ctl({QStringLiteral("volume")}), QStringLiteral("0.375000"));
    }

    // Shuffle is the menu's mark, stored as the menu stores it.
    void shuffleIsStored() {
        QCOMPARE(Ctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));
        Ctl({QStringLiteral("shuffle"), QStringLiteral("On")});
        QCOMPARE(Ctl({QStringLiteral("shuffle")}), QStringLiteral("On"));
        QCOMPARE(player_->Setting(QStringLiteral("Shuffle")), QStringLiteral("ON"));
        Ctl({QStringLiteral("shuffle"), QStringLiteral("Toggle")});
        QCOMPARE(Ctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));
        QCOMPARE(player_->Setting(QStringLiteral("Shuffle")), QStringLiteral("OFF"));
    }

    // The list plays round and round; nothing else can be asked for.
    void loopCannotBeChanged() {
        int exitCode = 0;
        Ctl({QStringLiteral("loop"), QStringLiteral("Track")}, &exitCode);
        QVERIFY(exitCode != 0);
        QCOMPARE(Ctl({QStringLiteral("loop")}), QStringLiteral("Playlist"));
        Ctl({QStringLiteral("open"), QUrl::fromLocalFile(Song("a.wav")).toString()}, &exitCode);
        QVERIFY(exitCode != 0);
        QCOMPARE(Title(), QStringLiteral("b.wav"));
    }

    // Moved near its end, the song plays out: its finish is counted and the next song follows.
    void aSongPlayedOutIsCountedAndFollowed() {
        Ctl({QStringLiteral("position"), QString::number(SongSeconds - 0.5)});
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QStringLiteral("c.wav"), 10000);
        QCOMPARE(player_->Counts(QStringLiteral("b.wav")), qMakePair(2, 1));
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        QCOMPARE(player_->Setting(QStringLiteral("LastPlayed")), QStringLiteral("2"));
    }

    void stopStops() {
        Ctl({QStringLiteral("stop")});
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        QCOMPARE(Position(), 0.0);
    }

    // A second copy starts and plays on its own, offered under a name of its own.
    void aSecondCopyRunsOnItsOwn() {
        Copy second(scratch_.filePath(QStringLiteral("second")), *bus_);
        QVERIFY(second.Start({Song("a.wav")}));
        const QString secondName =
            Name + QStringLiteral(".instance") + QString::number(second.Process().processId());
        QTRY_COMPARE_WITH_TIMEOUT(Ctl({QStringLiteral("status")}, nullptr, secondName),
                                  QStringLiteral("Playing"), 15000);
        QCOMPARE(Ctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}, nullptr, secondName),
                 QStringLiteral("a.wav"));
        QCOMPARE(Ctl({QStringLiteral("-l")}, nullptr, {}).split(QLatin1Char('\n')).size(), 2);
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Stopped")); // the first is left alone
    }

    // Quit is the menu's "Exit": the program ends at once, normally.
    void quitEndsTheProgram() {
        QDBusConnection bus = bus_->Connect();
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.gipmusicplayer"),
                                           QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(player_->Process().waitForFinished(5000));
        QCOMPARE(player_->Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(player_->Process().exitCode(), 0);
        QVERIFY2(player_->Log().isEmpty(), qPrintable(player_->Log()));
    }
};

QTEST_GUILESS_MAIN(TestPlayerctl)
#include "tst_playerctl.moc"
