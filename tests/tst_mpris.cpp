// The media-player interface (MPRIS 2) of the real main window, called over a session bus of
// the test's own as the desktop's media controls call it: what it shows, what each call does to
// the player, and the announcements of every change.
#include "GipBuildInfo.h"
#include "app/AppForm.h"
#include "app/MprisService.h"
#include "app/TrayIcon.h"
#include "platform/audio/Bass.h"
#include "platform/ini/IniFile.h"
#include "playback/Transport.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/PrivateBus.h"
#include "support/RecordingShell.h"
#include "support/StatsCounts.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMimeDatabase>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
constexpr double SongSeconds = 30;
constexpr qlonglong Second = 1000000;

// A value as it came over the bus: maps arrive still marshalled.
QVariantMap AsMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The desktop's side: calls and property reads as a media-control applet makes them, and what
// the player announced.
class Client : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes; // each PropertiesChanged of the player interface
    QList<qlonglong> seeks;     // each Seeked

    Client(QDBusConnection bus, QString service) : bus_(std::move(bus)), service_(std::move(service)) {
        bus_.connect(service_, MprisService::ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        bus_.connect(service_, MprisService::ObjectPath, PlayerInterface, QStringLiteral("Seeked"), this,
                     SLOT(Seeked(qlonglong)));
    }

    QDBusMessage Call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = PlayerInterface) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service_, MprisService::ObjectPath, interface, method);
        call.setArguments(arguments);
        // The player answers on this thread: the wait lets it.
        return bus_.call(call, QDBus::BlockWithGui);
    }
    QVariant Get(const QString& name, const QString& interface = PlayerInterface) {
        const QDBusMessage reply =
            Call(QStringLiteral("Get"), {interface, name}, QStringLiteral("org.freedesktop.DBus.Properties"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("error: ") + reply.errorName();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QDBusMessage Set(const QString& name, const QVariant& value) {
        return Call(QStringLiteral("Set"), {PlayerInterface, name, QVariant::fromValue(QDBusVariant(value))},
                    QStringLiteral("org.freedesktop.DBus.Properties"));
    }
    QVariantMap Metadata() { return AsMap(Get(QStringLiteral("Metadata"))); }
    QDBusObjectPath TrackId() {
        return Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    }
    qlonglong Position() { return Get(QStringLiteral("Position")).toLongLong(); }

    // The values a property was announced with, oldest first.
    QVariantList Announced(const QString& name) const {
        QVariantList values;
        for (const QVariantMap& change : changes)
            if (change.contains(name))
                values.append(change.value(name));
        return values;
    }
    void Forget() {
        changes.clear();
        seeks.clear();
    }

public Q_SLOTS:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == PlayerInterface)
            changes.append(changed);
    }
    void Seeked(qlonglong position) { seeks.append(position); }

private:
    QDBusConnection bus_;
    QString service_;
};

// The player installed in a folder of its own, with three long songs in list order a, b, "c d é".
struct Player {
    QTemporaryDir exe;
    QTemporaryDir userData;
    QTemporaryDir music;
    FakeDialogs dialogs;
    RecordingShell shell;
    std::unique_ptr<TAppForm> app;

    Player() {
        InstallProgramCopy(exe.path());
        for (const char* name : {"a.wav", "b.wav", "c d \u00e9.wav"})
            WriteToneWav(Song(name), SongSeconds);
    }
    QString Song(const char* name) const { return music.filePath(QString::fromUtf8(name)); }
    TAppForm& Start(std::optional<QDBusConnection> bus, const QByteArray& settings) {
        if (!settings.isEmpty())
            WriteBytes(exe.filePath(QStringLiteral("settings.ini")), "[Settings]\r\n" + settings);
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs, &shell);
        environment.sessionBus = std::move(bus);
        app = std::make_unique<TAppForm>(environment);
        return *app;
    }
    // In list order, shuffle off, nothing played before: "b.wav" comes first.
    TAppForm& StartOnMusic(std::optional<QDBusConnection> bus) {
        return Start(std::move(bus), "SourceDirectory=" + music.path().toUtf8() + "\r\nShuffle=OFF\r\n");
    }
    QString Stored(const char* key) const {
        return IniFile(app->DataFolder + QStringLiteral("settings.ini"))
            .ReadString(QStringLiteral("Settings"), QLatin1String(key), QStringLiteral("<none>"));
    }
    QPair<int, int> Counts(const QString& name) const {
        return StatsCounts(app->SQLConnection1.Handle(), name);
    }
};

} // namespace

class TestMpris : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Client> client_;

    // The player on the music, offered on the private bus; true once the start of its first
    // song has been announced.
    bool StartPlaying() {
        player_ = std::make_unique<Player>();
        player_->StartOnMusic(bus_->Connect());
        client_ = std::make_unique<Client>(bus_->Connect(), MprisService::BaseServiceName);
        return QTest::qWaitFor([this] {
                   return client_->Announced(QStringLiteral("PlaybackStatus"))
                       .contains(QStringLiteral("Playing"));
               }) &&
               client_->Get(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing");
    }
    QString Title() { return client_->Metadata().value(QStringLiteral("xesam:title")).toString(); }

private Q_SLOTS:
    void initTestCase() { qDBusRegisterMetaType<QVariantMap>(); }
    void init() {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->Error().isEmpty(), qPrintable(bus_->Error()));
    }
    void cleanup() {
        client_.reset();
        player_.reset();
        bus_.reset();
    }

    // Who the player says it is, and the types it plays: those the desktop entry offers it for,
    // a folder aside, and among them a MIME type of each of the nine file types.
    void namesItselfAsItsDesktopEntryDoes() {
        QVERIFY(StartPlaying());
        Client& c = *client_;
        QCOMPARE(c.Get(QStringLiteral("Identity"), RootInterface),
                 QVariant(QStringLiteral("Gip Music Player")));
        QCOMPARE(c.Get(QStringLiteral("DesktopEntry"), RootInterface),
                 QVariant(QFileInfo(QStringLiteral(GIP_DESKTOP_FILE)).completeBaseName()));
        QCOMPARE(c.Get(QStringLiteral("CanQuit"), RootInterface), QVariant(true));
        QCOMPARE(c.Get(QStringLiteral("CanRaise"), RootInterface), QVariant(true));
        QCOMPARE(c.Get(QStringLiteral("HasTrackList"), RootInterface), QVariant(false));
        QCOMPARE(c.Get(QStringLiteral("SupportedUriSchemes"), RootInterface), QVariant(QStringList{"file"}));

        const QStringList types = c.Get(QStringLiteral("SupportedMimeTypes"), RootInterface).toStringList();
        QStringList offered;
        for (const QByteArray& line : ReadBytes(QStringLiteral(GIP_DESKTOP_FILE)).split('\n'))
            if (line.startsWith("MimeType="))
                offered = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
        offered.removeAll(QStringLiteral("inode/directory"));
        QCOMPARE(types, offered);
        const QMimeDatabase database;
        for (const char* extension : {"mp3", "mp2", "ogg", "aiff", "wav", "flac", "wma", "webm"}) {
            bool known = false;
            for (const QMimeType& type :
                 database.mimeTypesForFileName(QStringLiteral("x.") + QLatin1String(extension)))
                known = known || types.contains(type.name());
            QVERIFY2(known, extension);
        }
        // The desktop's database knows no name for MPEG layer I: it is MPEG audio.
        QVERIFY(types.contains(QStringLiteral("audio/mpeg")));
    }

    // Without a session bus nothing is offered and the player plays all the same.
    void withoutABusNothingIsOffered() {
        Player player;
        TAppForm& app = player.StartOnMusic(std::nullopt); // the test's environment has no session bus
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        QCOMPARE(app.Mpris, nullptr);
        QTRY_VERIFY(!app.State.PlayHistoryList.isEmpty());
        QTRY_COMPARE(app.Transport1->PlaybackStatus(), Transport::Status::Playing);
    }

    // While another copy holds the player's name, this one is offered under a name of its own.
    void aSecondCopyIsOfferedUnderItsOwnName() {
        QDBusConnection firstCopy = bus_->Connect();
        QVERIFY(firstCopy.registerService(MprisService::BaseServiceName));
        player_ = std::make_unique<Player>();
        TAppForm& app = player_->StartOnMusic(bus_->Connect());
        const QString own = MprisService::BaseServiceName + QStringLiteral(".instance") +
                            QString::number(QCoreApplication::applicationPid());
        QCOMPARE(app.Mpris->ServiceName(), own);
        Client c(bus_->Connect(), own);
        QCOMPARE(c.Get(QStringLiteral("Identity"), RootInterface),
                 QVariant(QStringLiteral("Gip Music Player")));
        // Its name goes with it.
        player_.reset();
        QVERIFY(!firstCopy.interface()->isServiceRegistered(own).value());
    }

    // The transport runs the menu's entries: what they do to the song and to StoppedByUser is
    // what a click does; a pause never resumes and a play never restarts. Each change of the
    // status is announced, also one made in the menu.
    void transportRunsTheMenuEntries_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("stoppedByUser");
        QTest::newRow("pause") << QStringList{"Pause"} << QStringList{"Paused"} << true;
        QTest::newRow("pause, play") << QStringList{"Pause", "Play"} << QStringList{"Paused", "Playing"}
                                     << false;
        QTest::newRow("play-pause toggles")
            << QStringList{"PlayPause", "PlayPause"} << QStringList{"Paused", "Playing"} << false;
        QTest::newRow("stop, play-pause")
            << QStringList{"Stop", "PlayPause"} << QStringList{"Stopped", "Playing"} << false;
        QTest::newRow("the menu's pause") << QStringList{"menu Pause1"} << QStringList{"Paused"} << true;
    }
    void transportRunsTheMenuEntries() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, statuses);
        QFETCH(bool, stoppedByUser);
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        client_->Forget();
        QString last = QStringLiteral("Playing");
        QStringList announced;
        for (int i = 0; i < steps.size(); ++i) {
            if (steps[i].startsWith(QLatin1String("menu ")))
                app.findChild<QAction*>(steps[i].mid(5))->trigger();
            else
                QCOMPARE(client_->Call(steps[i]).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(client_->Get(QStringLiteral("PlaybackStatus")).toString(), statuses[i]);
            if (statuses[i] != last)
                announced.append(statuses[i]);
            last = statuses[i];
        }
        QCOMPARE(app.State.StoppedByUser, stoppedByUser);
        QTRY_COMPARE(client_->Announced(QStringLiteral("PlaybackStatus")),
                     QVariantList(announced.cbegin(), announced.cend()));
        QCOMPARE(app.State.PlayHistoryList.size(), 1); // none of them chose another song
    }

    // With MPlayer the menu's Pause toggles; the desktop's Pause still only pauses, and its Play
    // does not start the song over.
    void underMPlayerAPauseOnlyPausesAndAPlayOnlyPlays() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        app.findChild<QAction*>(QStringLiteral("MPlayer1"))->trigger();
        QVERIFY(app.MciSelected());
        QTRY_COMPARE(client_->Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(client_->Call(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(client_->Call(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(client_->Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        QCOMPARE(client_->Call(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(app.Transport1->PositionUs() > 300000);
        const qint64 before = app.Transport1->PositionUs();
        QCOMPARE(client_->Call(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(app.Transport1->PositionUs() >= before);
        QCOMPARE(client_->Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(app.State.PlayHistoryList.size(), 1);
    }

    // Next and Previous choose songs as the menu does: the history, LastPlayed and the start
    // counts follow, and every song started gets a track id of its own, the same file again too.
    // The song is described as the control window shows it, with its address.
    void nextAndPreviousChooseSongsAsTheMenuDoes() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        Client& c = *client_;
        const QVariantMap first = c.Metadata();
        QCOMPARE(first.value(QStringLiteral("xesam:title")), QVariant(QStringLiteral("b.wav")));
        QCOMPARE(first.value(QStringLiteral("xesam:url")),
                 QVariant(QUrl::fromLocalFile(player_->Song("b.wav")).toString(QUrl::FullyEncoded)));
        QVERIFY(std::abs(first.value(QStringLiteral("mpris:length")).toLongLong() -
                         qlonglong(SongSeconds) * Second) < 1000);
        QCOMPARE(player_->Stored("LastPlayed"), QStringLiteral("1"));

        c.Forget();
        QVERIFY(c.Call(QStringLiteral("Next")).type() == QDBusMessage::ReplyMessage);
        const QVariantMap next = c.Metadata();
        QCOMPARE(next.value(QStringLiteral("xesam:title")), QVariant(QStringLiteral("c d \u00e9.wav")));
        QVERIFY2(
            next.value(QStringLiteral("xesam:url")).toString().endsWith(QLatin1String("/c%20d%20%C3%A9.wav")),
            qPrintable(next.value(QStringLiteral("xesam:url")).toString()));
        QCOMPARE(app.ControlForm->windowTitle(), next.value(QStringLiteral("xesam:title")).toString());
        QCOMPARE(player_->Stored("LastPlayed"), QStringLiteral("2"));

        QVERIFY(c.Call(QStringLiteral("Previous")).type() == QDBusMessage::ReplyMessage);
        QCOMPARE(Title(), QStringLiteral("b.wav"));
        QCOMPARE(player_->Stored("LastPlayed"), QStringLiteral("2")); // a song chosen by its index
        QCOMPARE(
            app.State.PlayHistoryList,
            (QStringList{player_->Song("b.wav"), player_->Song("c d \u00e9.wav"), player_->Song("b.wav")}));
        QCOMPARE(player_->Counts(QStringLiteral("b.wav")).first, 2);

        const QList<QVariant> ids{first.value(QStringLiteral("mpris:trackid")),
                                  next.value(QStringLiteral("mpris:trackid")),
                                  c.Metadata().value(QStringLiteral("mpris:trackid"))};
        QCOMPARE(
            QSet<QString>({ids[0].value<QDBusObjectPath>().path(), ids[1].value<QDBusObjectPath>().path(),
                           ids[2].value<QDBusObjectPath>().path()})
                .size(),
            3);
        // Each song was announced as it started; the place moving on as it plays is not.
        QTRY_COMPARE(c.Announced(QStringLiteral("Metadata")).size(), 2);
        QCOMPARE(AsMap(c.Announced(QStringLiteral("Metadata")).last()), c.Metadata());
        QTest::qWait(3 * MprisService::RefreshMs);
        QVERIFY(c.Announced(QStringLiteral("Position")).isEmpty());
    }

    // SetPosition moves the song it names, and only within it; Seek moves relative to the place,
    // not before the start, and past the end goes on to the next song. Each move is announced.
    void seeksMoveTheSongPlaying() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        Client& c = *client_;
        QVERIFY(c.Call(QStringLiteral("Pause")).type() ==
                QDBusMessage::ReplyMessage); // the place stands still
        const QDBusObjectPath current = c.TrackId();
        const auto near = [](qlonglong a, qlonglong b) { return std::abs(a - b) < 1000; };
        const auto setPosition = [&](const QDBusObjectPath& track, qlonglong at) {
            return c.Call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), at});
        };

        c.Forget();
        setPosition(current, 12 * Second);
        QVERIFY2(near(c.Position(), 12 * Second), qPrintable(QString::number(c.Position())));
        QTRY_COMPARE(c.seeks.size(), 1);
        QVERIFY(near(c.seeks[0], 12 * Second));
        QCOMPARE(c.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

        // Ignored: another song's id, a place before the start or past the end.
        setPosition(QDBusObjectPath(QStringLiteral("/com/quenvik/GipMusicPlayer/Track/0")), 3 * Second);
        setPosition(current, -1);
        setPosition(current, qlonglong(SongSeconds + 1) * Second);
        QVERIFY(near(c.Position(), 12 * Second));

        c.Call(QStringLiteral("Seek"), {qlonglong(-5 * Second)});
        QVERIFY(near(c.Position(), 7 * Second));
        c.Call(QStringLiteral("Seek"), {qlonglong(-100 * Second)});
        QCOMPARE(c.Position(), 0);
        QTRY_COMPARE(c.seeks.size(), 3);
        QCOMPARE(app.State.PlayHistoryList.size(), 1);

        c.Call(QStringLiteral("Seek"), {qlonglong(SongSeconds) * Second});
        QCOMPARE(app.State.PlayHistoryList.size(), 2);
        QVERIFY(c.TrackId() != current);
        QCOMPARE(player_->Counts(QStringLiteral("b.wav")), qMakePair(1, 0)); // skipped, not finished
        setPosition(current, 3 * Second);                                    // the song before
        QVERIFY(c.Position() < 2 * Second);

        // The ends of the 64-bit range: the next song, and the start.
        c.Call(QStringLiteral("Seek"), {std::numeric_limits<qlonglong>::max()});
        QCOMPARE(app.State.PlayHistoryList.size(), 3);
        c.Call(QStringLiteral("Seek"), {qlonglong(Second)});
        c.Call(QStringLiteral("Seek"), {std::numeric_limits<qlonglong>::min()});
        QCOMPARE(c.Position(), 0);
    }

    // The user's own jumps reach the desktop as seeks too: Rewind, Fast-Forward and a drag of
    // the position bar; the bar's moves with the song do not.
    void theUsersJumpsAreAnnounced() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        app.Menu.Pause1->trigger();
        const qlonglong paused = client_->Position();
        client_->Forget();
        app.Menu.FastForward1->trigger();
        QTRY_COMPARE(client_->seeks.size(), 1);
        QVERIFY(std::abs(client_->seeks[0] - (paused + 10 * Second)) < 1000);
        app.ControlForm->TrackBar1->setValue(25); // the user's drag to the middle
        QTRY_COMPARE(client_->seeks.size(), 2);
        QVERIFY(std::abs(client_->seeks[1] - qlonglong(SongSeconds / 2 * Second)) < 1000);
        app.ControlForm->SetTrackBarSilently(0, 50, 40); // the bar following the song
        app.Menu.Rewind1->trigger();
        QTRY_COMPARE(client_->seeks.size(), 3);
        QTest::qWait(3 * MprisService::RefreshMs);
        QCOMPARE(client_->seeks.size(), 3);
    }

    // The volume is the volume bar's level: a value between levels takes the nearest one, what
    // is above the top or below zero the end; the bar writes the output's volume as when moved.
    void volumeIsTheVolumeBar_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("level");
        QTest::newRow("half") << 0.5 << 4;
        QTest::newRow("between levels, nearer the lower") << 0.3 << 2;
        QTest::newRow("between levels, nearer the upper") << 0.44 << 4;
        QTest::newRow("top") << 1.0 << 8;
        QTest::newRow("above the top") << 1.7 << 8;
        QTest::newRow("below zero") << -0.25 << 0;
        QTest::newRow("not a number") << std::nan("") << 5;
    }
    void volumeIsTheVolumeBar() {
        QFETCH(double, volume);
        QFETCH(int, level);
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        app.ControlForm->TrackBar2->setValue(5); // as the user moves it: announced too
        QTRY_VERIFY(client_->Announced(QStringLiteral("Volume")).contains(5 / 8.0));
        client_->Forget();
        QCOMPARE(client_->Set(QStringLiteral("Volume"), volume).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(app.ControlForm->TrackBar2->value(), level);
        QCOMPARE(client_->Get(QStringLiteral("Volume")).toDouble(), level / 8.0);
        const DWORD side = DWORD(level) * TControlForm::LevelStep;
        QCOMPARE(GipAudio_GetOutputVolume(), side << 16 | side);
        if (level != 5)
            QTRY_COMPARE(client_->Announced(QStringLiteral("Volume")), QVariantList{level / 8.0});
    }

    // Shuffle is the menu's mark, both ways, and is stored as the menu stores it.
    void shuffleIsTheMenuMark() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        Client& c = *client_;
        QCOMPARE(c.Get(QStringLiteral("Shuffle")), QVariant(false));
        c.Forget();
        QCOMPARE(c.Set(QStringLiteral("Shuffle"), true).type(), QDBusMessage::ReplyMessage);
        QVERIFY(app.Menu.Shuffle1->isChecked());
        QCOMPARE(player_->Stored("Shuffle"), QStringLiteral("ON"));
        app.Menu.Shuffle1->trigger();
        QCOMPARE(player_->Stored("Shuffle"), QStringLiteral("OFF"));
        QCOMPARE(c.Get(QStringLiteral("Shuffle")), QVariant(false));
        QTRY_COMPARE(c.Announced(QStringLiteral("Shuffle")), (QVariantList{true, false}));
    }

    // The player loops its list at one speed: a loop status cannot be set; a rate of 0 pauses
    // and any other leaves it at 1. A file cannot be opened into a playlist it does not have.
    void whatThePlayerCannotDoIsRefused() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        Client& c = *client_;
        const QDBusMessage loop = c.Set(QStringLiteral("LoopStatus"), QStringLiteral("None"));
        QCOMPARE(loop.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(loop.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
        QCOMPARE(c.Get(QStringLiteral("LoopStatus")), QVariant(QStringLiteral("Playlist")));

        c.Set(QStringLiteral("Rate"), 2.0);
        QCOMPARE(c.Get(QStringLiteral("Rate")), QVariant(1.0));
        QCOMPARE(c.Get(QStringLiteral("MinimumRate")), QVariant(1.0));
        QCOMPARE(c.Get(QStringLiteral("MaximumRate")), QVariant(1.0));
        QCOMPARE(c.Get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")));
        c.Set(QStringLiteral("Rate"), 0.0);
        QCOMPARE(c.Get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Paused")));

        const QString source = app.State.SourceDirectory;
        const QDBusMessage open =
            c.Call(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(player_->Song("a.wav")).toString()});
        QCOMPARE(open.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(open.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
        QVERIFY2(open.errorMessage().contains(QLatin1String("a.wav")), qPrintable(open.errorMessage()));
        QCOMPARE(app.State.PlayHistoryList.size(), 1);
        QCOMPARE(app.State.SourceDirectory, source);
        QVERIFY(player_->dialogs.messages.isEmpty());
    }

    // Before a song list exists nothing can be controlled and no command does anything; the
    // first list is announced.
    void nothingToControlBeforeASongList() {
        player_ = std::make_unique<Player>();
        TAppForm& app = player_->Start(bus_->Connect(), {}); // no folder: the dialog is cancelled
        client_ = std::make_unique<Client>(bus_->Connect(), MprisService::BaseServiceName);
        Client& c = *client_;
        for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
            QCOMPARE(c.Get(QLatin1String(can)), QVariant(false));
        QCOMPARE(c.TrackId().path(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(c.Metadata().size(), 1);
        for (const char* command : {"Next", "Previous", "Play", "PlayPause", "Pause", "Stop"})
            QCOMPARE(c.Call(QLatin1String(command)).type(), QDBusMessage::ReplyMessage);
        QTest::qWait(300); // the volume bar has followed the output's volume
        const int level = app.ControlForm->TrackBar2->value();
        c.Call(QStringLiteral("Seek"), {qlonglong(Second)});
        c.Set(QStringLiteral("Shuffle"), false);
        c.Set(QStringLiteral("Volume"), level > 0 ? 0.0 : 1.0);
        QCOMPARE(app.ControlForm->TrackBar2->value(), level);
        QCOMPARE(app.TrayIcon1->BalloonsShown(), 0); // no "No files to play!"
        QCOMPARE(player_->Stored("Shuffle"), QStringLiteral("<none>"));
        QVERIFY(app.Menu.Shuffle1->isChecked());
        QVERIFY(app.State.PlayHistoryList.isEmpty());

        app.ControlForm->DropItems({player_->music.path()});
        QTRY_COMPARE(c.Announced(QStringLiteral("CanControl")), QVariantList{true});
        for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
            QCOMPARE(c.Announced(QLatin1String(can)), QVariantList{true});
    }

    // Raise shows the control window as a tray click does, from the task bar too; Quit is "Exit".
    // The session's quit at logout, with no tray host to keep the window hidden in.
    void theDesktopsQuitTakesTheExitPath() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        QCoreApplication::instance()->installEventFilter(&app); // as the program does
        QVERIFY(!app.ExitRequested());
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        QVERIFY(app.ExitRequested());
    }

    void raiseShowsTheWindowAndQuitExits() {
        QVERIFY(StartPlaying());
        TAppForm& app = *player_->app;
        app.ControlForm->hide();
        client_->Call(QStringLiteral("Raise"), {}, RootInterface);
        QVERIFY(app.ControlForm->isVisible());
        app.ControlForm->setWindowState(Qt::WindowMinimized);
        client_->Call(QStringLiteral("Raise"), {}, RootInterface);
        QVERIFY(!app.ControlForm->isMinimized());
        QVERIFY(!app.ExitRequested());
        client_->Call(QStringLiteral("Quit"), {}, RootInterface);
        QVERIFY(app.ExitRequested());
    }
};

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
