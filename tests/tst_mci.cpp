// The media-control device on the manual output: opening by type, the one notice every play
// ends in, and positions in milliseconds.
#include "platform/mci/MciDevice.h"
#include "platform/os/GipError.h"
#include "support/AudioTestKit.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <functional>

Q_DECLARE_METATYPE(std::function<void(MciDevice&)>)

namespace {

using Command = std::function<void(MciDevice&)>;
using Results = QList<MciNotify>;

// The largest sample of one channel.
float peak(const QVector<float>& samples, int channel) {
    float most = 0;
    for (int i = channel; i < samples.size(); i += ManualAudio::Channels)
        most = std::max(most, std::abs(samples[i]));
    return most;
}

// A device with a song of the given length open, and every notice it delivered.
struct Device {
    QTemporaryDir dir;
    ManualAudio audio;
    MciDevice mp;
    Results notices;

    explicit Device(double seconds = 1.0, int rate = 8000) {
        QObject::connect(&mp, &MciDevice::Notify, [this](MciNotify result) { notices.append(result); });
        mp.FileName = dir.filePath(QStringLiteral("song.wav"));
        WriteToneWav(mp.FileName, seconds, rate);
        mp.Open();
    }
    // Runs the events that carry notices until `count` have come, then a little longer for
    // one too many.
    Results settled(int count) {
        (void)QTest::qWaitFor([&] { return notices.size() >= count; }, 2000);
        QTest::qWait(50);
        return notices;
    }
};

} // namespace

class TestMci : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensEveryTypeThePlayerScansFor_data() {
        QTest::addColumn<QString>("fixture");
        for (const char* name : {"tone.wav", "tone.aiff", "tone.mp3", "tone.mp2", "tone.mp1", "tone.ogg",
                                 "tone.flac", "tone.wma", "tone.webm"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void opensEveryTypeThePlayerScansFor() {
        QFETCH(QString, fixture);
        ManualAudio audio;
        MciDevice mp;
        mp.FileName = Fixture(fixture.toLatin1().constData());
        mp.Open();
        QCOMPARE(mp.GetMode(), MciDevice::Mode::Stopped);
        QCOMPARE(mp.Position(), 0);
        // One second, as far as the container tells (WMA's is short of it).
        QVERIFY2(std::abs(mp.Length() - 1000) <= 100, qPrintable(QString::number(mp.Length())));
    }

    // Whatever was open before is closed by a failed open.
    void refusesWhatNoDeviceCanOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QByteArray wav;
        {
            QTemporaryDir dir;
            WriteToneWav(dir.filePath(QStringLiteral("x.wav")), 0.5);
            wav = ReadBytes(dir.filePath(QStringLiteral("x.wav")));
        }
        QTest::newRow("a type without a device") << "song.txt" << wav << "no device for files of this type";
        QTest::newRow("no extension") << "song" << wav << "no device for files of this type";
        QTest::newRow("missing") << "" << QByteArray() << "the file is missing";
        QTest::newRow("a codec nobody has") << "odd.wav" << UnknownCodecWav() << "the file is missing";
        QTest::newRow("not audio") << "fake.mp3" << QByteArray(4000, 'x') << "the file is missing";
    }
    void refusesWhatNoDeviceCanOpen() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        Device device;
        QString path = device.dir.filePath(name.isEmpty() ? QStringLiteral("gone.mp3") : name);
        if (!name.isEmpty())
            WriteBytes(path, content);
        device.mp.FileName = path;
        try {
            device.mp.Open();
            QFAIL("the file opened");
        } catch (const GipError& error) {
            QVERIFY2(error.message().contains(path) && error.message().contains(why),
                     qPrintable(error.message()));
        }
        QVERIFY(!device.mp.IsOpen());
        QCOMPARE(device.mp.GetMode(), MciDevice::Mode::NotOpen);
    }

    // Between a suspend and the wake-up the library is closed: the message says so.
    void withoutTheSoundOutputNothingOpens() {
        Device device;
        BASS_Free();
        try {
            device.mp.Open();
            QFAIL("the file opened");
        } catch (const GipError& error) {
            QVERIFY2(error.message().endsWith(QStringLiteral("the sound output is not open.")),
                     qPrintable(error.message()));
        }
        QVERIFY(!device.mp.IsOpen());
    }

    void commandsNeedAnOpenDevice_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("play") << Command([](MciDevice& mp) { mp.Play(); });
        QTest::newRow("pause") << Command([](MciDevice& mp) { mp.Pause(); });
        QTest::newRow("stop") << Command([](MciDevice& mp) { mp.Stop(); });
        QTest::newRow("seek") << Command([](MciDevice& mp) { mp.SetPosition(0); });
        QTest::newRow("length") << Command([](MciDevice& mp) { mp.Length(); });
        QTest::newRow("end position") << Command([](MciDevice& mp) { mp.SetEndPos(10); });
    }
    void commandsNeedAnOpenDevice() {
        QFETCH(Command, command);
        Device device;
        device.mp.Close();
        try {
            command(device.mp);
            QFAIL("the command ran");
        } catch (const GipError& error) {
            QCOMPARE(error.message(), QStringLiteral("No MCI device open"));
        }
        // Reading the position and closing are allowed.
        QCOMPARE(device.mp.Position(), 0);
        device.mp.Close();
        QVERIFY(device.settled(0).isEmpty());
    }

    // Every play ends in exactly one notice, told by what ended it.
    void eachPlayEndsInOneNotice_data() {
        QTest::addColumn<Command>("interruption");
        QTest::addColumn<Results>("notices");
        QTest::addColumn<MciDevice::Mode>("mode");
        QTest::newRow("played to its end")
            << Command() << Results{MciNotify::Successful} << MciDevice::Mode::Stopped;
        QTest::newRow("paused") << Command([](MciDevice& mp) { mp.Pause(); }) << Results{MciNotify::Aborted}
                                << MciDevice::Mode::Paused;
        QTest::newRow("stopped") << Command([](MciDevice& mp) { mp.Stop(); }) << Results{MciNotify::Aborted}
                                 << MciDevice::Mode::Stopped;
        QTest::newRow("seek") << Command([](MciDevice& mp) { mp.SetPosition(100); })
                              << Results{MciNotify::Aborted} << MciDevice::Mode::Stopped;
        QTest::newRow("closed") << Command([](MciDevice& mp) { mp.Close(); }) << Results{MciNotify::Aborted}
                                << MciDevice::Mode::NotOpen;
        // The new play goes on to the end.
        QTest::newRow("played again")
            << Command([](MciDevice& mp) { mp.Play(); })
            << Results{MciNotify::Superseded, MciNotify::Successful} << MciDevice::Mode::Stopped;
    }
    void eachPlayEndsInOneNotice() {
        QFETCH(Command, interruption);
        QFETCH(Results, notices);
        QFETCH(MciDevice::Mode, mode);
        Device device(0.5);
        device.mp.Play();
        QCOMPARE(device.mp.GetMode(), MciDevice::Mode::Playing);
        device.audio.RenderSeconds(0.2);
        if (interruption)
            interruption(device.mp);
        device.audio.RenderSeconds(1.0);
        QCOMPARE(device.settled(notices.size()), notices);
        QCOMPARE(device.mp.GetMode(), mode);
        QCOMPARE(device.mp.NotifyValue(), notices.last());
        if (notices.last() == MciNotify::Successful)
            QCOMPARE(device.mp.Position(), device.mp.Length());
    }

    void pauseTogglesAndTheSongStillEnds() {
        Device device(1.0);
        device.mp.Play();
        device.audio.RenderSeconds(0.3);
        device.mp.Pause();
        QCOMPARE(peak(device.audio.RenderSeconds(0.1), 0), 0.0f); // silent while paused
        const int pausedAt = device.mp.Position();
        QVERIFY(pausedAt >= 250 && pausedAt <= 350);
        QCOMPARE(peak(device.audio.RenderSeconds(0.5), 0), 0.0f);
        QCOMPARE(device.mp.Position(), pausedAt);
        device.mp.Pause();
        QCOMPARE(device.mp.GetMode(), MciDevice::Mode::Playing);
        QVERIFY(peak(device.audio.RenderSeconds(0.2), 0) > 0.01f);
        device.audio.RenderSeconds(1.0);
        QCOMPARE(device.settled(2), (Results{MciNotify::Aborted, MciNotify::Successful}));
    }

    // 1 ms is 44.1 frames: positions must not lose a millisecond to rounding.
    void positionsReadBackAsSet_data() {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<int>("expected");
        QTest::newRow("start") << 0 << 0;
        QTest::newRow("1 ms") << 1 << 1;
        QTest::newRow("10001 ms") << 10001 << 10001;
        QTest::newRow("the end") << 12000 << 12000;
        QTest::newRow("past the end") << 15000 << 12000;
        QTest::newRow("before the start") << -5 << 0;
    }
    void positionsReadBackAsSet() {
        QFETCH(int, milliseconds);
        QFETCH(int, expected);
        Device device(12.0, 44100);
        QCOMPARE(device.mp.Length(), 12000);
        device.mp.SetPosition(milliseconds);
        QCOMPARE(device.mp.Position(), expected);
        QCOMPARE(device.mp.GetMode(), MciDevice::Mode::Stopped);
    }

    // A seek stops the play; a play from the end has nothing left and completes as it starts.
    void aPlayFromTheEndCompletesAtOnce() {
        Device device(1.0);
        device.mp.Play();
        device.audio.RenderSeconds(0.2);
        device.mp.SetPosition(device.mp.Length());
        device.mp.Play();
        QCOMPARE(device.settled(2), (Results{MciNotify::Aborted, MciNotify::Successful}));
        QCOMPARE(device.mp.Position(), device.mp.Length());
        // And again after a natural end: no start over from the beginning.
        device.mp.Play();
        QCOMPARE(device.settled(3).last(), MciNotify::Successful);
        QCOMPARE(peak(device.audio.RenderSeconds(0.3), 0), 0.0f);
        QCOMPARE(device.mp.Position(), device.mp.Length());
    }

    // The end was heard, but its notice still waits for the GUI thread when the user pauses:
    // the play counts as complete, and resuming does not start the song over.
    void anEndHeardBeforeItsNoticeStillCounts() {
        Device device(0.3);
        device.mp.Play();
        device.audio.RenderSeconds(1.0);
        QThread::msleep(100); // no events run: the notice is not delivered yet
        device.mp.Pause();
        QCOMPARE(device.mp.GetMode(), MciDevice::Mode::Stopped);
        QCOMPARE(device.settled(1), Results{MciNotify::Successful});
        QCOMPARE(device.mp.Position(), device.mp.Length());
        device.mp.Pause(); // not paused: nothing to resume
        QCOMPARE(peak(device.audio.RenderSeconds(0.3), 0), 0.0f);
        QCOMPARE(device.settled(1), Results{MciNotify::Successful});
    }

    // A completion told after its file was closed must not be read against the next file.
    void aCompletionOfAClosedFileIsDropped() {
        Device device(1.0);
        device.mp.SetPosition(device.mp.Length());
        device.mp.Play(); // complete at once, its notice queued
        device.mp.Open(); // the same file anew
        QVERIFY(device.settled(1).isEmpty());
        QCOMPARE(device.mp.Position(), 0);
    }

    // The device plays through the player's output, so the output volume routes it too.
    void theOutputVolumeActsOnIt() {
        Device device(1.0);
        GipAudio_SetOutputVolume(0x0000FFFF); // left only
        device.mp.Play();
        const QVector<float> heard = device.audio.RenderSeconds(0.5);
        GipAudio_SetOutputVolume(0xFFFFFFFF);
        QVERIFY(peak(heard, 0) > 0.01f);
        QCOMPARE(peak(heard, 1), 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestMci)
#include "tst_mci.moc"
