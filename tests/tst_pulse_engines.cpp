// Both sound engines heard through a private PulseAudio server: the player, started as the
// program starts, plays two songs in each engine, and the channel routing, chosen from the
// menu, acts on whichever engine plays, since both go through the player's one output.
// CTest runs this under tools/pulse-session.sh, which starts the server (PULSE_SERVER) and
// reports the test skipped when none can start.
#include "SoundAnalysis.h"
#include "app/AppForm.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/MonitorRecorder.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

constexpr double SongSeconds = 1.2;
constexpr double SongHz[] = {440, 660}; // in the order of the music list

bool IsSong(double hz, int index) {
    return std::abs(hz - SongHz[index]) < SongHz[index] * 0.03;
}

} // namespace

class TestPulseEngines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run it as tools/pulse-session.sh -- tst_pulse_engines");
    }

    void bothEnginesPlayInOrderAndLeftSilencesTheRight_data() {
        QTest::addColumn<QByteArray>("engine");
        QTest::newRow("Bass") << QByteArray("Bass");
        QTest::newRow("MPlayer") << QByteArray("MPlayer");
    }
    void bothEnginesPlayInOrderAndLeftSilencesTheRight() {
        QFETCH(QByteArray, engine);
        QTemporaryDir exe;
        QTemporaryDir userData;
        QTemporaryDir music;
        InstallProgramCopy(exe.path());
        WriteStereoTone(music.filePath(QStringLiteral("1-low.wav")), SongHz[0], SongSeconds);
        WriteStereoTone(music.filePath(QStringLiteral("2-high.wav")), SongHz[1], SongSeconds);
        WriteBytes(exe.filePath(QStringLiteral("settings.ini")),
                   "[Settings]\r\nSourceDirectory=" + music.path().toUtf8() +
                       "\r\nShuffle=OFF\r\nLastPlayed=0\r\nEngine=" + engine + "\r\n");

        MonitorRecorder recorder(exe.filePath(QStringLiteral("heard.raw")));
        const QString notRecording = recorder.Start();
        QVERIFY2(notRecording.isEmpty(), qPrintable(notRecording));

        FakeDialogs dialogs;
        RecordingShell shell;
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs, &shell);
        auto app = std::make_unique<TAppForm>(environment);
        QCOMPARE(app->Menu.MPlayer1->isChecked(), engine == "MPlayer");
        // What a listener does before the first song is heard: the volume to the top, then
        // "Left" from the menu.
        app->ControlForm->TrackBar2->setValue(TControlForm::VolumeLevels);
        app->Menu.Left1->trigger();
        QVERIFY(app->Menu.Left1->isChecked());

        // The second song played through and the first came round again.
        const bool roundTheList =
            QTest::qWaitFor([&] { return app->State.PlayHistoryList.size() >= 3; }, 10000);
        QTest::qWait(300);
        const QStringList history = app->State.PlayHistoryList;
        const QStringList errors = app->State.ErrorList;
        app.reset();
        recorder.Stop();
        QVERIFY2(roundTheList, qPrintable(history.join(QLatin1Char(' '))));
        QVERIFY2(errors.isEmpty() && dialogs.messages.isEmpty(),
                 qPrintable(dialogs.texts().join(QLatin1Char(' '))));

        const QByteArray raw = ReadBytes(recorder.File());
        const auto* samples = reinterpret_cast<const int16_t*>(raw.constData());
        const std::size_t frames = std::size_t(raw.size() / 4);
        const Analysis heard = AnalyseStereo(samples, frames, {});
        QVERIFY2(heard.segments.size() >= 2, "fewer than two songs were heard");
        QVERIFY2(IsSong(heard.segments[0].frequencyHz, 0) && IsSong(heard.segments[1].frequencyHz, 1),
                 qPrintable(QStringLiteral("heard %1 Hz, then %2 Hz")
                                .arg(heard.segments[0].frequencyHz)
                                .arg(heard.segments[1].frequencyHz)));
        int left = 0;
        int right = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            left = std::max(left, std::abs(int(samples[2 * i])));
            right = std::max(right, std::abs(int(samples[2 * i + 1])));
        }
        QVERIFY2(left > 8000, qPrintable(QString::number(left))); // the tones at about half scale
        QVERIFY2(right < 33, qPrintable(QString::number(right))); // below -60 dBFS
    }
};

QTEST_MAIN(TestPulseEngines)
#include "tst_pulse_engines.moc"
