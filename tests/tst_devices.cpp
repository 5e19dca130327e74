#include "support/PlayerRig.h"
#include "support/PrivateBus.h"

#include "platform/audio/ManualOutput.h"
#include "platform/audio/PulseDevices.h"
#include "platform/os/GipError.h"
#include "platform/shell/SleepSignal.h"
#include "playback/OutputDevices.h"
#include "playback/OutputRecovery.h"
#include "ui/devices/FormDevices.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusMessage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The output devices as a list the test changes; opening goes back to the manual output, so
// the test still renders what is heard.
struct FakeDevices final : AudioDevices {
    QStringList names;
    int defaultAt = 0;
    QList<int> opened; // the device number of each open
    int frees = 0;
    bool lost = false; // until the next open

    QStringList Names() const override { return names; }
    QString FirstName() const override { return names.value(defaultAt); }
    void Open(int device) override {
        opened.append(device);
        lost = false;
        BASS_Free();
        GipAudio_InitManual(ManualAudio::Rate, ManualAudio::Channels);
    }
    void Free() override {
        ++frees;
        BASS_Free();
    }
    bool OutputLost() const override { return lost; }
};

// A song playing, with the recovery watching a fake device list that starts as given.
struct DeviceRig : PlayerRig {
    FakeDevices devices;
    QTimer watch;
    QString defaultDeviceName;
    OutputRecovery recovery{state, shell, engine, devices, watch, defaultDeviceName};

    explicit DeviceRig(const QStringList& names) {
        devices.names = names;
        defaultDeviceName = devices.FirstName();
        watch.setInterval(1000);
        watch.start();
        const QString song = data.filePath(QStringLiteral("song.wav"));
        WriteToneWav(song, 30);
        state.MusicList.append(song);
        sequencer.SiradakiSarkiCal(0);
        audio.RenderSeconds(0.5); // under way, so a reload shows as a start from the beginning
    }
    // The song was loaded anew from its beginning (a new stream) and plays or stands still.
    bool ReloadedAtStart(HSTREAM before, bool playing) const {
        const HSTREAM now = engine.CurrentStream;
        return now != 0 && now != before && BASS_ChannelGetPosition(now, BASS_POS_BYTE) == 0 &&
               (BASS_ChannelIsActive(now) == BASS_ACTIVE_PLAYING) == playing;
    }
};

} // namespace

class TestDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void watchReloadsOnANewDefaultOnly_data() {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("defaultAt");
        QTest::addColumn<bool>("stoppedByUser");
        QTest::addColumn<bool>("reloads");
        const QStringList two{QStringLiteral("Speakers"), QStringLiteral("Headphones")};
        QTest::newRow("headphones become the default") << two << 1 << false << true;
        QTest::newRow("the same, paused by the user") << two << 1 << true << true;
        QTest::newRow("a device added behind") << two << 0 << false << false;
        QTest::newRow("no device left") << QStringList() << 0 << false << true;
    }
    void watchReloadsOnANewDefaultOnly() {
        QFETCH(QStringList, after);
        QFETCH(int, defaultAt);
        QFETCH(bool, stoppedByUser);
        QFETCH(bool, reloads);
        DeviceRig rig({QStringLiteral("Speakers")});
        if (stoppedByUser)
            rig.transport.Pause1Click();
        const HSTREAM before = rig.engine.CurrentStream;
        rig.devices.names = after;
        rig.devices.defaultAt = defaultAt;

        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.defaultDeviceName, after.value(defaultAt));
        QCOMPARE(rig.devices.opened, reloads ? QList<int>{-1} : QList<int>{});
        if (reloads)
            QVERIFY(rig.ReloadedAtStart(before, !stoppedByUser));
        else
            QCOMPARE(rig.engine.CurrentStream, before);
        QCOMPARE(rig.state.PlayHistoryList.size(), 1); // the same song, not another one

        rig.recovery.TimerDetectAudioPlugTimer(); // once only
        QCOMPARE(rig.devices.opened.size(), reloads ? 1 : 0);
    }

    void watchOnlyTakesTheNameInTheOtherEngine() {
        DeviceRig rig({QStringLiteral("Speakers"), QStringLiteral("Headphones")});
        rig.shell.MarkEngine(true);
        rig.devices.defaultAt = 1;
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.defaultDeviceName, QStringLiteral("Headphones"));
        QVERIFY(rig.devices.opened.isEmpty());
    }

    void sleepFreesTheLibraryAndWakingReloads() {
        DeviceRig rig({QStringLiteral("Speakers")});
        const HSTREAM before = rig.engine.CurrentStream;
        rig.recovery.PrepareForSleep(true);
        QVERIFY(!rig.watch.isActive());
        QCOMPARE(rig.devices.frees, 1);
        QCOMPARE(BASS_ChannelIsActive(before), BASS_ACTIVE_STOPPED); // nothing is left of it
        QVERIFY(rig.devices.opened.isEmpty());

        rig.recovery.PrepareForSleep(false);
        QVERIFY(rig.watch.isActive());
        QCOMPARE(rig.devices.opened, QList<int>{-1});
        QVERIFY(rig.ReloadedAtStart(before, true));
    }

    // The other engine opens the song again at waking; a song it can no longer open ends the
    // command with the device's error, and the watch runs on all the same.
    void wakingReopensTheSongInTheOtherEngine_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("the file is there") << false;
        QTest::newRow("the file is gone") << true;
    }
    void wakingReopensTheSongInTheOtherEngine() {
        QFETCH(bool, gone);
        DeviceRig rig({QStringLiteral("Speakers")});
        rig.engine.MPlayer1Click();
        rig.audio.RenderSeconds(0.5);
        rig.recovery.PrepareForSleep(true);
        if (gone) {
            QVERIFY(QFile::remove(rig.state.CurrentFile));
            QVERIFY_THROWS_EXCEPTION(GipError, rig.recovery.PrepareForSleep(false));
            QVERIFY(!rig.mp.IsOpen());
        } else {
            rig.recovery.PrepareForSleep(false);
            QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
            QCOMPARE(rig.mp.Position(), 0);
        }
        QVERIFY(rig.watch.isActive());
        QCOMPARE(rig.devices.opened, QList<int>{-1});
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        QVERIFY(rig.state.ErrorList.isEmpty());
    }

    // A device picked in "Play Devices" is played on and kept: the watch does not take the
    // player back to the default, until the device goes or "System Default" is picked.
    void aChosenDeviceIsKept() {
        DeviceRig rig({QStringLiteral("Speakers"), QStringLiteral("Headphones"), QStringLiteral("USB")});
        HSTREAM before = rig.engine.CurrentStream;
        rig.recovery.ChooseDevice(2, QStringLiteral("Headphones"));
        QCOMPARE(rig.devices.opened, QList<int>{2});
        QCOMPARE(rig.defaultDeviceName, QStringLiteral("Headphones"));
        QVERIFY(rig.ReloadedAtStart(before, true));

        rig.recovery.TimerDetectAudioPlugTimer();
        rig.devices.defaultAt = 2; // the system's default moves on: the choice still holds
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened.size(), 1);

        // Its number follows the list when devices before it go.
        rig.devices.names.removeFirst();
        rig.devices.defaultAt = 1;
        rig.recovery.PrepareForSleep(true);
        rig.recovery.PrepareForSleep(false);
        QCOMPARE(rig.devices.opened.last(), 1);

        rig.recovery.ChooseDevice(0, QStringLiteral("System Default"));
        QCOMPARE(rig.devices.opened.last(), -1);
        QCOMPARE(rig.defaultDeviceName, QStringLiteral("USB"));
        QCOMPARE(rig.recovery.ChosenDevice(), QString());
        const int opens = int(rig.devices.opened.size());
        rig.recovery.ChooseDevice(0, QStringLiteral("System Default")); // already following it
        QCOMPARE(rig.devices.opened.size(), opens);
        rig.devices.defaultAt = 0;
        before = rig.engine.CurrentStream;
        rig.recovery.TimerDetectAudioPlugTimer(); // following the default again
        QCOMPARE(rig.devices.opened.size(), opens + 1);
        QCOMPARE(rig.defaultDeviceName, QStringLiteral("Headphones"));
        QVERIFY(rig.ReloadedAtStart(before, true));
    }

    // Both engines play through the library's output, so a choice made with MPlayer selected
    // is heard there, and still after switching back.
    void aChoiceUnderTheOtherEngineOpensTheDevice() {
        DeviceRig rig({QStringLiteral("Speakers"), QStringLiteral("Headphones")});
        rig.engine.MPlayer1Click();
        rig.recovery.ChooseDevice(2, QStringLiteral("Headphones"));
        QCOMPARE(rig.devices.opened, QList<int>{2});
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        rig.engine.Bass1Click();
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened, QList<int>{2});
        QCOMPARE(BASS_ChannelIsActive(rig.engine.CurrentStream), DWORD(BASS_ACTIVE_PLAYING));
        rig.engine.MPlayer1Click();
        rig.recovery.ChooseDevice(0, QStringLiteral("System Default"));
        QCOMPARE(rig.devices.opened, (QList<int>{2, -1}));
    }

    void aChosenDeviceThatGoesHandsBackToTheDefault() {
        DeviceRig rig({QStringLiteral("Speakers"), QStringLiteral("USB")});
        rig.recovery.ChooseDevice(2, QStringLiteral("USB"));
        rig.devices.names.removeLast();
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened, (QList<int>{2, -1}));
        QCOMPARE(rig.defaultDeviceName, QStringLiteral("Speakers"));
        QCOMPARE(rig.recovery.ChosenDevice(), QString());
        rig.devices.names.append(QStringLiteral("USB")); // back: the default is still followed
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened.size(), 2);
    }

    // A sound server gone and back between two looks: the same names, an output that plays
    // nothing. Once devices are listed the output is opened anew, in either engine, and the
    // user's choice outlives the outage.
    void aLostOutputIsOpenedAnewOnceDevicesAreListed_data() {
        QTest::addColumn<bool>("mci");
        QTest::addColumn<int>("chosen"); // entry picked before the outage, 0 for none
        QTest::addColumn<int>("reopened");
        QTest::newRow("following the default") << false << 0 << -1;
        QTest::newRow("a chosen device") << false << 2 << 2;
        QTest::newRow("the other engine") << true << 0 << -1;
    }
    void aLostOutputIsOpenedAnewOnceDevicesAreListed() {
        QFETCH(bool, mci);
        QFETCH(int, chosen);
        QFETCH(int, reopened);
        const QStringList names{QStringLiteral("Speakers"), QStringLiteral("Headphones")};
        DeviceRig rig(names);
        if (chosen > 0)
            rig.recovery.ChooseDevice(chosen, names[chosen - 1]);
        const qsizetype opensBefore = rig.devices.opened.size();
        rig.devices.lost = true;
        rig.devices.names.clear(); // the server is away
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened.size(), opensBefore);
        if (mci)
            rig.shell.MarkEngine(true);

        rig.devices.names = names; // back, under the same names
        rig.recovery.TimerDetectAudioPlugTimer();
        QCOMPARE(rig.devices.opened.size(), opensBefore + 1);
        QCOMPARE(rig.devices.opened.last(), reopened);
        QCOMPARE(rig.recovery.ChosenDevice(), chosen > 0 ? names[chosen - 1] : QString());
        if (mci)
            QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        else
            QCOMPARE(BASS_ChannelIsActive(rig.engine.CurrentStream), DWORD(BASS_ACTIVE_PLAYING));
        rig.recovery.TimerDetectAudioPlugTimer(); // opened: nothing more to do
        QCOMPARE(rig.devices.opened.size(), opensBefore + 1);
    }

    // A frozen sound server takes the connection and never answers: asking for the devices
    // gives up instead of holding the GUI thread, and SDL is not sent to the same server.
    void aFrozenSoundServerDoesNotHoldTheCaller() {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("native")));
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(server >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QVERIFY(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(server, 4) == 0); // connections wait in the queue, never answered
        qputenv("PULSE_SERVER", "unix:" + path);
        qunsetenv("GIP_AUDIO_OUTPUT");

        std::vector<PulseSink> sinks;
        QVERIFY(!ReadPulseSinks(sinks));
        QVERIFY(PulseServerHung());
        QVERIFY(GetWaveOutDeviceNames().isEmpty());
        ::close(server);
        qunsetenv("PULSE_SERVER");
    }

    void theDialogListsTheDevicesAfterSystemDefault() {
        QPointer<TFormDevices> dialog = new TFormDevices({QStringLiteral("Speakers"), QStringLiteral("USB")});
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Play Devices"));
        QStringList entries;
        for (int i = 0; i < dialog->ComboBox1->count(); ++i)
            entries.append(dialog->ComboBox1->itemText(i));
        QCOMPARE(entries, (QStringList{QStringLiteral("System Default"), QStringLiteral("Speakers"),
                                       QStringLiteral("USB")}));
        QCOMPARE(dialog->ComboBox1->currentIndex(), 0);
        QVERIFY(!dialog->ComboBox1->isEditable());

        QSignalSpy chosen(dialog.data(), &TFormDevices::DeviceChosen);
        dialog->show();
        dialog->ComboBox1->setCurrentIndex(2);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toInt(), 2);
        QCOMPARE(chosen[0][1].toString(), QStringLiteral("USB"));
        QVERIFY(dialog->isVisible()); // it stays open

        QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull()); // closed and gone
    }

    // Only logind's own PrepareForSleep counts; a look-alike from another program does not.
    void sleepSignalComesFromLogindOnly() {
        PrivateBus bus;
        if (!bus.Error().isEmpty())
            QSKIP(qPrintable(bus.Error()));
        QDBusConnection logind = bus.Connect();
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        QDBusConnection other = bus.Connect();
        SleepSignal watch(bus.Connect());
        QSignalSpy received(&watch, &SleepSignal::PrepareForSleep);
        const auto send = [](QDBusConnection& from, bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            QVERIFY(from.send(signal));
        };
        send(other, true);
        send(logind, true);
        QTRY_COMPARE(received.size(), 1);
        send(logind, false);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toBool(), true);
        QCOMPARE(received[1][0].toBool(), false);
    }
};

QTEST_MAIN(TestDevices)
#include "tst_devices.moc"
