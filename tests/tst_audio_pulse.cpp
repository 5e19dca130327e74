// The audio library through a real PulseAudio server: a private one with a null sink, which
// the test runner starts (PULSE_SERVER names it). What is heard here is what people hear.
#include "platform/audio/Bass.h"
#include "playback/OutputDevices.h"
#include "support/AudioTestKit.h"
#include "support/Pactl.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString sinkName() {
    return qEnvironmentVariable("GIP_PULSE_SINK", QStringLiteral("gipcheck"));
}

double positionSeconds(HSTREAM stream) {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

// Waits until `done` holds or the time is up; true when it held.
template <class Done> bool waitFor(Done done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The name of the sink our one playing stream goes to, or empty.
QString SinkOfOurStream() {
    QByteArray listed;
    Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &listed);
    QMap<QString, QString> sinks; // index -> name
    for (const QByteArray& line : listed.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1)
            sinks.insert(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]));
    }
    Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &listed);
    const QList<QByteArray> inputs = listed.trimmed().split('\n');
    if (inputs.size() != 1)
        return {};
    const QList<QByteArray> fields = inputs[0].split('\t');
    return fields.size() > 1 ? sinks.value(QString::fromUtf8(fields[1])) : QString();
}

} // namespace

class TestAudioPulse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no private sound server: run through tools/pulse-session.sh");
        qputenv("GIP_AUDIO_OUTPUT", "pulse");
    }

    void devicesAreTheServersSinks() {
        BASS_DEVICEINFO info{};
        QVERIFY(BASS_GetDeviceInfo(1, &info));
        QCOMPARE(QString::fromUtf8(info.driver), QStringLiteral("pulse"));
        QVERIFY(info.flags & BASS_DEVICE_DEFAULT);
        QVERIFY(!BASS_GetDeviceInfo(2, &info));
    }

    // Through the server, a song is heard at the pace of the clock and its end told once, and
    // a pause holds the position where the listener is.
    void playsPausesAndEndsThroughTheServer() {
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSTREAM s = CreateStreamFor(Fixture("tone.mp3")); // 1 s
        QVERIFY(s);
        EndCounter ends;
        ends.Attach(s);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QTest::qWait(400);
        QVERIFY(BASS_ChannelPause(s));
        const qint64 elapsed = clock.elapsed();
        QTest::qWait(100); // what the sink already held plays out
        const double pausedAt = positionSeconds(s);
        // The sink may still have held a little when the pause came.
        QVERIFY2(pausedAt > 0.1 && pausedAt <= elapsed / 1000.0 + 0.25,
                 qPrintable(QString::number(pausedAt)));
        QTest::qWait(300);
        QCOMPARE(positionSeconds(s), pausedAt);
        QCOMPARE(ends.Settled(0), 0);

        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QVERIFY(waitFor([&] { return ends.calls.load() > 0; }, 3000));
        QCOMPARE(ends.Settled(1), 1);
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
        QVERIFY(BASS_Free());
    }

    // However short what is left to play, it is played and its end told: a song's last few
    // milliseconds, a file shorter than the server waits for before it starts, one paused and
    // resumed just before its end.
    void everyEndIsHeardThroughTheServer_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("pauseBeforeEnd");
        QTest::newRow("1 frame") << 1.0 / 44100 << -1.0;
        QTest::newRow("10 ms") << 0.01 << -1.0;
        QTest::newRow("44 ms") << 0.044 << -1.0;
        QTest::newRow("paused 60 ms before the end") << 0.5 << 0.06;
        QTest::newRow("paused 20 ms before the end") << 0.5 << 0.02;
    }
    void everyEndIsHeardThroughTheServer() {
        QFETCH(double, seconds);
        QFETCH(double, pauseBeforeEnd);
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        QTemporaryDir dir;
        // Another song first, so the server is playing when the short one comes.
        const QString before = dir.filePath(QStringLiteral("before.wav"));
        const QString path = dir.filePath(QStringLiteral("short.wav"));
        WriteToneWav(before, 0.3, 44100);
        WriteToneWav(path, seconds, 44100);
        const HSTREAM first = CreateStreamFor(before);
        EndCounter firstEnds;
        firstEnds.Attach(first);
        QVERIFY(BASS_ChannelPlay(first, BASS_FALSE));
        QVERIFY(waitFor([&] { return firstEnds.calls.load() > 0; }, 3000));
        const HSTREAM s = CreateStreamFor(path);
        EndCounter ends;
        ends.Attach(s);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        if (pauseBeforeEnd > 0) {
            QVERIFY(waitFor([&] { return positionSeconds(s) >= seconds - pauseBeforeEnd; }, 3000));
            BASS_ChannelPause(s);
            QTest::qWait(200);
            BASS_ChannelPlay(s, BASS_FALSE);
        }
        QVERIFY2(
            waitFor([&] { return ends.calls.load() > 0; }, 3000),
            qPrintable(
                QStringLiteral("still %1 at %2 s").arg(BASS_ChannelIsActive(s)).arg(positionSeconds(s))));
        QCOMPARE(ends.Settled(1), 1);
        QVERIFY(BASS_Free());
    }

    // The player's device choice reaches the server: device n plays on the n-th sink, and a new
    // default sink is the name the device watch sees. Two sinks whose long names differ only
    // at the end stay two names.
    void aChosenSinkPlaysAndANewDefaultIsSeen() {
        const QString second = QStringLiteral("Digital_Stereo_Output_of_the_HDMI_port_2");
        const QString third = QStringLiteral("Digital_Stereo_Output_of_the_HDMI_port_3");
        QVERIFY(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=gipsecond"),
                       QStringLiteral("sink_properties=device.description=") + second}));
        QVERIFY(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=gipthird"),
                       QStringLiteral("sink_properties=device.description=") + third}));
        QVERIFY(waitFor([&] { return GetWaveOutDeviceNames().contains(third); }, 3000));
        QVERIFY(GetWaveOutDeviceNames().contains(second));
        const QString before = GetFirstWaveOutDeviceName();
        QVERIFY(before != second && before != third);

        const int device = int(GetWaveOutDeviceNames().indexOf(third)) + 1;
        QVERIFY(BASS_Init(device, 44100, 0, nullptr, nullptr));
        QCOMPARE(BASS_IsStarted(), BASS_OUTPUT_STARTED);
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QVERIFY(waitFor([] { return SinkOfOurStream() == QStringLiteral("gipthird"); }, 3000));
        QVERIFY(BASS_Free());
        QCOMPARE(BASS_IsStarted(), DWORD(0));

        QVERIFY(Pactl({QStringLiteral("set-default-sink"), QStringLiteral("gipsecond")}));
        QVERIFY(waitFor([&] { return GetFirstWaveOutDeviceName() == second; }, 3000));
        QVERIFY(Pactl({QStringLiteral("set-default-sink"), sinkName()}));
        QVERIFY(Pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
        QVERIFY(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=") + sinkName()}));
        QVERIFY(Pactl({QStringLiteral("set-default-sink"), sinkName()}));
        QVERIFY(waitFor([] { return GetWaveOutDeviceNames().size() == 1; }, 3000));
    }

    // A device that goes away is noticed: nothing plays or ends into nothing, the calls say
    // so, and a free and init on a device that is there again plays.
    void aLostDeviceIsReportedAndRecovers() {
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        EndCounter ends;
        ends.Attach(s);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QTest::qWait(300);
        QVERIFY(Pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
        // Still playing as far as the caller knows, but nothing is heard and it says so.
        QVERIFY(waitFor(
            [&] { return !BASS_ChannelPlay(s, BASS_FALSE) && BASS_ErrorGetCode() == BASS_ERROR_START; },
            3000));
        QCOMPARE(BASS_IsStarted(), BASS_OUTPUT_LOST);
        QTest::qWait(200);
        const double stuckAt = positionSeconds(s);
        QTest::qWait(3200); // longer than the song
        QCOMPARE(positionSeconds(s), stuckAt);
        QCOMPARE(ends.Settled(0), 0);
        QVERIFY(BASS_Free());

        QVERIFY(Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=") + sinkName()}));
        QVERIFY(Pactl({QStringLiteral("set-default-sink"), sinkName()}));
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSTREAM again = CreateStreamFor(Fixture("long.flac"));
        QVERIFY(BASS_ChannelPlay(again, BASS_FALSE));
        QVERIFY(waitFor([&] { return positionSeconds(again) > 0.3; }, 3000));
        QVERIFY(BASS_Free());
    }
};

QTEST_GUILESS_MAIN(TestAudioPulse)
#include "tst_audio_pulse.moc"
