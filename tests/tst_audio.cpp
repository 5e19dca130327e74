/*
 * Tests the audio layer the player calls through BASS-style functions: decoding each supported
 * format, errors for bad or missing files, play, pause, stop and seek, end syncs, DSP callbacks,
 * reading data, output volume and routing, and the init and free life cycle. Most tests mix
 * through ManualAudio, which renders exactly the number of output frames asked for, so timing is
 * exact and the blocks of 1024 frames decide when a command is heard. A few tests use the no-sound
 * or dummy outputs and wait in real time. The helpers turn byte positions into seconds, measure
 * one channel's loudness and log DSP calls.
 */
#include "platform/audio/Bass.h"
#include "platform/audio/ManualOutput.h"
#include "support/AudioTestKit.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

double seconds(HSTREAM stream, QWORD bytes) {
    return BASS_ChannelBytes2Seconds(stream, bytes);
}
double lengthSeconds(HSTREAM stream) {
    return seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
}
double positionSeconds(HSTREAM stream) {
    return seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

// What one block of the mix holds: a command is heard from the next one on.
constexpr int BlockFrames = 1024;

// Root mean square of one channel of interleaved samples: it starts at the channel's offset and
// steps by the channel count; an empty buffer gives 0.
double rms(const QVector<float>& samples, int channel) {
    double sum = 0;
    int n = 0;
    for (int i = channel; i < samples.size(); i += ManualAudio::Channels, ++n)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0;
}

// Which callback ran in what order, the byte length of each buffer, and the largest absolute
// sample seen.
struct DspLog {
    std::vector<int> order;
    std::vector<DWORD> lengths;
    float largest = 0;
};

void recordFirst(HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto* log = static_cast<DspLog*>(user);
    log->order.push_back(1);
    log->lengths.push_back(length);
    const auto* samples = static_cast<const float*>(buffer);
    // length is in bytes; with float DSP on, each sample is a 4-byte float.
    for (DWORD i = 0; i < length / sizeof(float); ++i)
        log->largest = std::max(log->largest, std::abs(samples[i]));
}
void recordSecond(HDSP, DWORD, void*, DWORD, void* user) {
    static_cast<DspLog*>(user)->order.push_back(2);
}
// The frames a DSP is given, by the numbers a ramp song carries in its left channel.
struct FrameLog {
    static constexpr int Most = 4096;
    // Each run is the first frame number a call was given and how many frames it held.
    std::array<std::pair<int64_t, int64_t>, Most> runs{}; // first frame, frames
    std::atomic<int> count{0};
    static void Record(HDSP, DWORD, void* buffer, DWORD length, void* user) {
        auto* log = static_cast<FrameLog*>(user);
        // Stops logging at Most entries, so runs never overflows; a buffer shorter than one stereo
        // float frame is skipped.
        const int at = log->count.load();
        if (length < 2 * sizeof(float) || at == Most)
            return;
        // The left sample of each frame holds frame / 1e6, so multiplying by 1e6 and rounding
        // gives the frame number back: a buffer that starts at frame 4410 carries 0.00441 and logs
        // 4410. length / 8 counts frames of two 4-byte floats.
        log->runs[size_t(at)] = {std::llround(static_cast<const float*>(buffer)[0] * 1e6), length / 8};
        log->count.store(at + 1);
    }
};

// Zeroes the whole buffer, whatever its sample format.
void silence(HDSP, DWORD, void* buffer, DWORD length, void*) {
    std::memset(buffer, 0, length);
}

} // namespace

class TestAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTypeDecodesToItsLengthRateAndTone_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("tone");
        QTest::addColumn<double>("lengthTolerance");
        // Each fixture is expected to last one second; lengthTolerance is the difference in
        // seconds allowed, tight for wav, aiff and flac and looser for the compressed formats.
        QTest::newRow("wav") << Fixture("tone.wav") << 22050 << 1 << 1000.0 << 0.001;
        QTest::newRow("aiff") << Fixture("tone.aiff") << 11025 << 1 << 1000.0 << 0.001;
        QTest::newRow("flac") << Fixture("tone.flac") << 22050 << 1 << 1000.0 << 0.001;
        QTest::newRow("mp3") << Fixture("tone.mp3") << 44100 << 2 << 1000.0 << 0.06;
        QTest::newRow("mp2") << Fixture("tone.mp2") << 44100 << 2 << 1000.0 << 0.06;
        QTest::newRow("mp1") << Fixture("tone.mp1") << 48000 << 1 << 1500.0 << 0.01;
        QTest::newRow("ogg vorbis") << Fixture("tone.ogg") << 44100 << 2 << 1000.0 << 0.02;
        QTest::newRow("ogg opus") << Fixture("tone-opus.ogg") << 48000 << 2 << 1000.0 << 0.03;
        QTest::newRow("wma") << Fixture("tone.wma") << 44100 << 2 << 1000.0 << 0.1;
        QTest::newRow("webm opus") << Fixture("tone.webm") << 48000 << 2 << 1000.0 << 0.03;
        QTest::newRow("webm vorbis") << Fixture("tone-vorbis.webm") << 44100 << 2 << 1000.0 << 0.03;
    }
    void everyTypeDecodesToItsLengthRateAndTone() {
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, tone);
        QFETCH(double, lengthTolerance);
        ManualAudio audio;
        const HSTREAM stream = CreateStreamFor(file);
        QVERIFY2(stream != 0, qPrintable(QStringLiteral("error %1").arg(BASS_ErrorGetCode())));
        QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
        BASS_CHANNELINFO info{};
        QVERIFY(BASS_ChannelGetInfo(stream, &info));
        QCOMPARE(int(info.freq), rate);
        QCOMPARE(int(info.chans), channels);
        const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        // The byte length must be whole frames of 16-bit samples, channels times two bytes each: 4
        // bytes for stereo, 2 for mono.
        QCOMPARE(length % QWORD(channels * 2), QWORD(0));
        QVERIFY2(std::abs(lengthSeconds(stream) - 1.0) <= lengthTolerance,
                 qPrintable(QString::number(lengthSeconds(stream))));

        QVERIFY(BASS_ChannelPlay(stream, BASS_FALSE));
        audio.RenderSeconds(0.5);
        float magnitude = 0;
        const double peak = PeakFrequency(stream, &magnitude);
        // The allowance, 2 x 44100 / 1024, is about 86 Hz: two bins of a 1024-point spectrum at
        // 44100 Hz.
        QVERIFY2(std::abs(peak - tone) <= 2 * 44100.0 / 1024, qPrintable(QString::number(peak)));
        QVERIFY2(magnitude > 0.3f && magnitude < 0.7f, qPrintable(QString::number(magnitude)));
        // Rendering half a second must move the stream's position by half a second, within 50 ms.
        QVERIFY2(std::abs(positionSeconds(stream) - 0.5) < 0.05,
                 qPrintable(QString::number(positionSeconds(stream))));
    }

    void addOnEntryPointsOpenOnlyTheirType() {
        ManualAudio audio;
        const std::u16string mp3 = Fixture("tone.mp3").toStdU16String();
        // Each format's own entry point gives no stream for an mp3 file.
        QCOMPARE(BASS_FLAC_StreamCreateFile(BASS_FALSE, mp3.c_str(), 0, 0, BASS_UNICODE), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        QCOMPARE(BASS_WMA_StreamCreateFile(BASS_FALSE, mp3.c_str(), 0, 0, BASS_UNICODE), HSTREAM(0));
        QCOMPARE(BASS_WEBM_StreamCreateFile(BASS_FALSE, mp3.c_str(), 0, 0, BASS_UNICODE, 0), HSTREAM(0));
        const std::u16string webm = Fixture("tone.webm").toStdU16String();
        // With 1 as the last argument instead of 0, even a real webm file gives no stream.
        QCOMPARE(BASS_WEBM_StreamCreateFile(BASS_FALSE, webm.c_str(), 0, 0, BASS_UNICODE, 1), HSTREAM(0));
    }

    void badFilesGiveNoStream_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("error");
        // A fixed, repeatable pattern of bytes with no audio header in it.
        QByteArray random(8192, '\0');
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << "x.mp3" << random << BASS_ERROR_FILEFORM;
        QTest::newRow("empty") << "empty.ogg" << QByteArray("") << BASS_ERROR_FILEFORM;
        // Only the first 60 bytes of a valid FLAC file.
        QTest::newRow("truncated flac")
            << "cut.flac" << ReadBytes(Fixture("tone.flac")).left(60) << BASS_ERROR_FILEFORM;
        QTest::newRow("text") << "notes.wav" << QByteArray("just some words, not a song\n")
                              << BASS_ERROR_FILEFORM;
        // A wav file whose container is read but whose codec is not known gives a codec error, not
        // a file-format error.
        QTest::newRow("unknown codec") << "odd.wav" << UnknownCodecWav() << BASS_ERROR_CODEC;
    }
    void badFilesGiveNoStream() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        ManualAudio audio;
        QTemporaryDir dir;
        WriteBytes(dir.filePath(name), content);
        QCOMPARE(CreateStreamFor(dir.filePath(name)), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), error);
    }

    void missingFilesAndFoldersGiveNoStream() {
        ManualAudio audio;
        QTemporaryDir dir;
        // A folder named like an mp3 fails to open, just as a file that does not exist.
        QDir(dir.path()).mkdir(QStringLiteral("x.mp3"));
        QCOMPARE(CreateStreamFor(dir.filePath(QStringLiteral("x.mp3"))), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
        QCOMPARE(CreateStreamFor(dir.filePath(QStringLiteral("none.mp3"))), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    }

    void unicodePathsOpen() {
        ManualAudio audio;
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("M\u00fczik \u266b"));
        // The path mixes non-ASCII letters, a symbol outside the basic plane, and characters that
        // have a meaning in URLs ('#', '%20', '?'); it must open just as it stands.
        const QString path =
            dir.filePath(QStringLiteral("M\u00fczik \u266b/\u015fark\u0131 \U0001F3B5 #1 %20 ?.flac"));
        QVERIFY(QFile::copy(Fixture("tone.flac"), path));
        QVERIFY(CreateStreamFor(path) != 0);
    }

    void notInitialisedMeansNoStream() {
        // Freeing first leaves no initialised output, so creating a stream fails with an init
        // error.
        BASS_Free();
        QCOMPARE(CreateStreamFor(Fixture("tone.wav")), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    }

    void playPauseStopAndSeek() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        QVERIFY(s);
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
        // Pausing a stream that is stopped fails.
        QVERIFY(!BASS_ChannelPause(s));
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
        audio.RenderSeconds(0.5);
        QVERIFY(BASS_ChannelPause(s));
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
        // Silent from the next block on: nothing mixed ahead plays out.
        QCOMPARE(rms(audio.Render(BlockFrames), 0), 0.0);
        const double pausedAt = positionSeconds(s);
        // Rendering is exact, so half a second of output leaves the position at 0.5 s within 1 ms.
        QVERIFY2(std::abs(pausedAt - 0.5) < 0.001, qPrintable(QString::number(pausedAt)));
        QVERIFY(rms(audio.RenderSeconds(0.2), 0) == 0.0);
        QCOMPARE(positionSeconds(s), pausedAt);

        // A set position keeps the paused state; an unaligned one rounds down to a frame.
        QVERIFY(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 2.0) + 1, BASS_POS_BYTE));
        QCOMPARE(BASS_ChannelGetPosition(s, BASS_POS_BYTE), BASS_ChannelSeconds2Bytes(s, 2.0));
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        audio.RenderSeconds(0.3);
        // After resuming, 0.3 s of output moves the position from 2.0 to about 2.3 s.
        QVERIFY2(std::abs(positionSeconds(s) - 2.3) < 0.06, qPrintable(QString::number(positionSeconds(s))));

        // Stop keeps the position; playing on resumes from it.
        QVERIFY(BASS_ChannelStop(s));
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
        QCOMPARE(rms(audio.Render(BlockFrames), 0), 0.0);
        const double stoppedAt = positionSeconds(s);
        // Stop keeps the position at about 2.3 s.
        QVERIFY2(std::abs(stoppedAt - 2.3) < 0.03, qPrintable(QString::number(stoppedAt)));
        audio.RenderSeconds(0.3);
        // Rendering while stopped does not move the position.
        QCOMPARE(positionSeconds(s), stoppedAt);
        QVERIFY(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
        QCOMPARE(BASS_ChannelGetPosition(s, BASS_POS_BYTE), QWORD(0));

        // Past the end is refused and changes nothing.
        QVERIFY(!BASS_ChannelSetPosition(s, BASS_ChannelGetLength(s, BASS_POS_BYTE) + 4, BASS_POS_BYTE));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
        QCOMPARE(BASS_ChannelGetPosition(s, BASS_POS_BYTE), QWORD(0));
    }

    void conversionsFollowTheStream() {
        ManualAudio audio;
        const HSTREAM mono = CreateStreamFor(Fixture("tone.wav"));   // 22050 Hz, 1 channel
        const HSTREAM stereo = CreateStreamFor(Fixture("tone.mp3")); // 44100 Hz, 2 channels
        // Bytes are frames x channels x 2: one second is 22050 x 1 x 2 for mono and 44100 x 2 x 2
        // for stereo. Going back, 22050 mono bytes are 11025 frames, half a second.
        QCOMPARE(BASS_ChannelSeconds2Bytes(mono, 1.0), QWORD(22050 * 2));
        QCOMPARE(BASS_ChannelSeconds2Bytes(stereo, 1.0), QWORD(44100 * 4));
        QCOMPARE(BASS_ChannelBytes2Seconds(mono, 22050), 0.5);
        QCOMPARE(BASS_ChannelBytes2Seconds(stereo, 44100), 0.25);
    }

    void endFiresOnceWhenPlayedOut() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("tone.wav"));
        EndCounter ends;
        QVERIFY(ends.Attach(s));
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        // The song is 44100 output frames; the block holding its end (44032 to 44099) is mixed
        // once frame 44032 is wanted, and heard once its last frame is.
        audio.Render(44099);
        // One frame short of the end: the last block is mixed but its last frame not yet heard, so
        // no end yet and the stream still plays.
        QCOMPARE(ends.Settled(0), 0);
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
        // The 44100th frame is heard: exactly one end, for this stream, which is now stopped.
        audio.Render(1);
        QCOMPARE(ends.Settled(1), 1);
        QCOMPARE(ends.lastChannel.load(), s);
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
        audio.RenderSeconds(0.5);
        // Rendering on after the end reports no second end.
        QCOMPARE(ends.Settled(1), 1);
    }

    void endFiresOnceAfterPauseAndResume() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("tone.wav"));
        EndCounter ends;
        ends.Attach(s);
        BASS_ChannelPlay(s, BASS_FALSE);
        audio.RenderSeconds(0.4);
        BASS_ChannelPause(s);
        audio.RenderSeconds(0.4);
        BASS_ChannelPlay(s, BASS_FALSE);
        // Pressing play on a playing stream changes nothing.
        BASS_ChannelPlay(s, BASS_FALSE);
        audio.RenderSeconds(1.0);
        QCOMPARE(ends.Settled(1), 1);
    }

    void endNeverFollowsStopSeekBackOrFree_data() {
        QTest::addColumn<int>("action");
        QTest::newRow("stop") << 0;
        QTest::newRow("seek back") << 1;
        QTest::newRow("free") << 2;
    }
    void endNeverFollowsStopSeekBackOrFree() {
        QFETCH(int, action);
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("tone.wav"));
        EndCounter ends;
        ends.Attach(s);
        BASS_ChannelPlay(s, BASS_FALSE);
        audio.Render(44050); // the end is mixed and waits in the ring, not yet heard
        if (action == 0)
            QVERIFY(BASS_ChannelStop(s));
        else if (action == 1)
            QVERIFY(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
        else
            QVERIFY(BASS_StreamFree(s));
        // Rendering on past the point where the mixed end would have been heard.
        audio.RenderSeconds(0.3);
        QCOMPARE(ends.Settled(0), 0);
        if (action == 1) {
            // After the seek back the song plays to its end again, and that end is told once.
            audio.RenderSeconds(1.0);
            QCOMPARE(ends.Settled(1), 1);
        }
    }

    // Nothing mixed ahead of a command plays out: the block after it already follows it.
    void commandsAreHeardFromTheNextBlock_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("pause") << 0;
        QTest::newRow("stop") << 1;
        QTest::newRow("free") << 2;
        QTest::newRow("muting DSP") << 3;
        QTest::newRow("volume 0") << 4;
        QTest::newRow("seek into silence") << 5;
    }
    void commandsAreHeardFromTheNextBlock() {
        QFETCH(int, command);
        ManualAudio audio;
        QTemporaryDir dir;
        // A second of tone, then a second of silence to seek into.
        const QString path = dir.filePath(QStringLiteral("half.wav"));
        WriteToneWav(path, 2.0, 44100, 1.0);
        const HSTREAM s = CreateStreamFor(path);
        QVERIFY(s);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        // 3000 frames end partway through the third block (frames 2048 to 3071), so the check
        // below also covers the rest of that block, already mixed before the command.
        QVERIFY(rms(audio.Render(3000), 0) > 0.01);
        switch (command) {
        case 0:
            QVERIFY(BASS_ChannelPause(s));
            break;
        case 1:
            QVERIFY(BASS_ChannelStop(s));
            break;
        case 2:
            QVERIFY(BASS_StreamFree(s));
            break;
        case 3:
            QVERIFY(BASS_ChannelSetDSP(s, &silence, nullptr, 0));
            break;
        case 4:
            GipAudio_SetOutputVolume(0);
            break;
        case 5:
            // 1.5 s lies inside the second of silence.
            QVERIFY(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 1.5), BASS_POS_BYTE));
            break;
        }
        QCOMPARE(rms(audio.Render(BlockFrames), 0), 0.0);
        // Restores full volume for the tests that follow.
        GipAudio_SetOutputVolume(0xFFFFFFFF);
    }

    // A command's end of the queued audio leaves nothing out and repeats nothing: pausing and
    // resuming mid-block plays the song on exactly where it was left.
    void pauseAndResumeLoseNoFrame() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        BASS_ChannelPlay(s, BASS_FALSE);
        QVector<float> straight = audio.RenderSeconds(1.0);
        QVERIFY(BASS_ChannelStop(s));
        QVERIFY(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
        BASS_ChannelPlay(s, BASS_FALSE);
        // 10000 frames of play, 5000 of pause, then the rest; the paused frames are left out, so
        // both recordings must match frame for frame.
        QVector<float> interrupted = audio.Render(10000);
        QVERIFY(BASS_ChannelPause(s));
        audio.Render(5000);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        // straight holds one second of output frames; subtracting the 10000 already heard makes
        // the two recordings equal in size.
        interrupted += audio.Render(straight.size() / ManualAudio::Channels - 10000);
        QCOMPARE(interrupted.size(), straight.size());
        double worst = 0;
        for (int i = 0; i < straight.size(); ++i)
            worst = std::max(worst, double(std::abs(straight[i] - interrupted[i])));
        QVERIFY2(worst < 0.02, qPrintable(QString::number(worst)));
    }

    // Nothing but the song's own frames is queued after its end, so a song started on the end
    // sync is heard straight after it.
    void theNextSongFollowsWithoutSilence() {
        ManualAudio audio;
        const HSTREAM first = CreateStreamFor(Fixture("tone.wav")); // 44100 output frames
        const HSTREAM second = CreateStreamFor(Fixture("long.flac"));
        EndCounter ends;
        ends.Attach(first);
        BASS_ChannelPlay(first, BASS_FALSE);
        // Renders exactly the first song's 44100 frames, so its end is heard before the second
        // song starts.
        audio.Render(44100);
        QCOMPARE(ends.Settled(1), 1);
        QVERIFY(BASS_ChannelPlay(second, BASS_FALSE));
        const QVector<float> next = audio.Render(32);
        double loudest = 0;
        // Only the first 16 of the 32 frames are checked, on both channels, so a gap of silence at
        // the join would show.
        for (int i = 0; i < 16 * ManualAudio::Channels; ++i)
            loudest = std::max(loudest, double(std::abs(next[i])));
        QVERIFY2(loudest > 0.01, qPrintable(QString::number(loudest)));
    }

    void pausedNearTheEndNeverEnds() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("tone.wav")); // 1 s
        EndCounter ends;
        ends.Attach(s);
        BASS_ChannelPlay(s, BASS_FALSE);
        audio.RenderSeconds(0.99); // its end is mixed, not yet heard
        QVERIFY(BASS_ChannelPause(s));
        audio.RenderSeconds(0.5);
        QCOMPARE(ends.Settled(0), 0);
        QCOMPARE(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        audio.RenderSeconds(0.1);
        QCOMPARE(ends.Settled(1), 1);
    }

    // However the end is reached, it is told exactly once, and for every stream that plays.
    void everyEndIsToldOnce_data() {
        QTest::addColumn<int>("streams");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("seekToTheEnd");
        QTest::newRow("seek to the last frame") << 1 << 1.0 << true;
        QTest::newRow("shorter than a block") << 1 << 0.01 << false;
        QTest::newRow("a single frame") << 1 << 1.0 / 44100 << false;
        QTest::newRow("no frame at all") << 1 << 0.0 << false;
        QTest::newRow("six at once") << 6 << 0.3 << false;
    }
    void everyEndIsToldOnce() {
        QFETCH(int, streams);
        QFETCH(double, seconds);
        QFETCH(bool, seekToTheEnd);
        ManualAudio audio;
        QTemporaryDir dir;
        std::vector<std::unique_ptr<EndCounter>> ends;
        std::vector<HSTREAM> handles;
        // With several, the last two end first: every stream's end counts, not just the first few.
        const auto lengthOf = [&](int i) { return streams > 1 && i >= streams - 2 ? seconds / 3 : seconds; };
        for (int i = 0; i < streams; ++i) {
            const QString path = dir.filePath(QStringLiteral("s%1.wav").arg(i));
            WriteToneWav(path, lengthOf(i), 44100);
            const HSTREAM s = CreateStreamFor(path);
            QVERIFY(s);
            ends.push_back(std::make_unique<EndCounter>());
            ends.back()->Attach(s);
            handles.push_back(s);
        }
        for (const HSTREAM s : handles) {
            QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
            // Setting the position to the length puts the stream right at its end.
            if (seekToTheEnd)
                QVERIFY(BASS_ChannelSetPosition(s, BASS_ChannelGetLength(s, BASS_POS_BYTE), BASS_POS_BYTE));
        }
        // Renders the last stream's length plus 50 ms: for six streams that is 0.15 s, long enough
        // only for the two short ones, which are the ones checked below.
        audio.RenderSeconds(lengthOf(streams - 1) + 0.05);
        // One stream checks index 0; several check only the last two.
        for (size_t i = streams > 1 ? handles.size() - 2 : 0; i < handles.size(); ++i) {
            QCOMPARE(ends[i]->Settled(1), 1);
            QCOMPARE(BASS_ChannelIsActive(handles[i]), BASS_ACTIVE_STOPPED);
            QCOMPARE(BASS_ChannelGetPosition(handles[i], BASS_POS_BYTE),
                     BASS_ChannelGetLength(handles[i], BASS_POS_BYTE));
        }
    }

    void dspsRunByPriorityOnFloatBlocks() {
        // Float DSP must be set before the output starts, so DSPs are given float samples.
        QVERIFY(BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1));
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("tone.mp3"));
        DspLog log;
        // Priority 5 runs before priority 1, so in every block recordFirst logs 1 before
        // recordSecond logs 2.
        const HDSP low = BASS_ChannelSetDSP(s, &recordSecond, &log, 1);
        const HDSP high = BASS_ChannelSetDSP(s, &recordFirst, &log, 5);
        QVERIFY(low && high && low != high);
        BASS_ChannelPlay(s, BASS_FALSE);
        audio.RenderSeconds(0.1);
        QVERIFY(log.order.size() >= 4);
        for (size_t i = 0; i + 1 < log.order.size(); i += 2) {
            QCOMPARE(log.order[i], 1);
            QCOMPARE(log.order[i + 1], 2);
        }
        // Every buffer holds whole stereo float frames of 8 bytes.
        for (DWORD length : log.lengths)
            QCOMPARE(length % (2 * sizeof(float)), DWORD(0));
        QVERIFY(log.largest > 0.3f && log.largest <= 1.0f); // float samples, not 16-bit ones

        QVERIFY(BASS_ChannelRemoveDSP(s, high));
        const size_t calls = log.lengths.size();
        audio.RenderSeconds(0.1);
        // Once removed, recordFirst gets no more calls, and removing it again fails.
        QCOMPARE(log.lengths.size(), calls);
        QVERIFY(!BASS_ChannelRemoveDSP(s, high));
    }

    // Pausing and resuming and changing the volume drop the queued sound and mix it again, but
    // the DSPs, which carry state from call to call, are given each frame once, in order.
    void requeuesNeverGiveTheDspsAFrameTwice_data() {
        QTest::addColumn<int>("rate");
        QTest::newRow("the output's rate") << 44100;
        QTest::newRow("converted") << 22050;
    }
    void requeuesNeverGiveTheDspsAFrameTwice() {
        QFETCH(int, rate);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ramp.wav"));
        // Eight seconds of stereo float frames at the given rate; only the left channel carries
        // the frame number.
        std::vector<float> ramp(size_t(2 * rate * 8));
        for (size_t frame = 0; frame < ramp.size() / 2; ++frame)
            ramp[2 * frame] = float(double(frame) / 1e6); // exact in float up to 2^24 µ
        WriteFloatWav(path, ramp, 2, rate);
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr)); // the no-sound output keeps real time
        const HSTREAM s = CreateStreamFor(path);
        QVERIFY(s);
        FrameLog log;
        QVERIFY(BASS_ChannelSetDSP(s, &FrameLog::Record, &log, 0));
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        // The no-sound output runs on its own clock, so the test waits in real time between
        // commands.
        QTest::qWait(400);
        QVERIFY(BASS_ChannelPause(s));
        QTest::qWait(100);
        const double pausedAt = positionSeconds(s);
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QTest::qWait(300);
        // Each 16-bit half set to 0x8000 is about half volume on both channels; the change
        // requeues the sound just as pause and resume do.
        GipAudio_SetOutputVolume(0x80008000);
        QTest::qWait(300);
        GipAudio_SetOutputVolume(0xFFFFFFFF);
        QTest::qWait(200);
        const double at = positionSeconds(s);
        QVERIFY(BASS_Free());

        QVERIFY(pausedAt > 0.2 && at > pausedAt + 0.4); // it played on after each command
        const int runs = log.count.load();
        QVERIFY(runs > 10);
        // Each run must start where the previous one ended, first + frames; a frame given twice
        // would show up as a start earlier than that.
        for (int i = 1; i < runs; ++i) {
            const auto [first, frames] = log.runs[size_t(i - 1)];
            QVERIFY2(log.runs[size_t(i)].first == first + frames,
                     qPrintable(QStringLiteral("run %1 starts at %2 after %3 + %4")
                                    .arg(i)
                                    .arg(log.runs[size_t(i)].first)
                                    .arg(first)
                                    .arg(frames)));
        }
    }

    void dspChangesWhatIsHeard() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        BASS_ChannelPlay(s, BASS_FALSE);
        QVERIFY(rms(audio.RenderSeconds(0.3), 0) > 0.2);
        const HDSP mute = BASS_ChannelSetDSP(s, &silence, nullptr, 0);
        audio.RenderSeconds(0.2); // what the ring held before
        // The ring has played out, so what is heard now has passed through the muting DSP.
        QCOMPARE(rms(audio.RenderSeconds(0.2), 0), 0.0);
        BASS_ChannelRemoveDSP(s, mute);
        audio.RenderSeconds(0.2);
        QVERIFY(rms(audio.RenderSeconds(0.2), 0) > 0.2);
    }

    void dataIsWhatIsBeingHeard() {
        ManualAudio audio;
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        BASS_ChannelPlay(s, BASS_FALSE);
        const QVector<float> heard = audio.Render(3000);
        // 1024 16-bit samples are 2048 bytes, or 512 stereo frames.
        qint16 data[1024];
        QCOMPARE(BASS_ChannelGetData(s, data, 2048), DWORD(2048));
        for (int i = 0; i < 512; ++i) {
            // The data is the 512 frames just heard: after 3000 frames that is output frames 2488
            // to 2999, turned from float to 16 bits by x 32767, within 1.
            const int frame = 3000 - 512 + i;
            for (int c = 0; c < 2; ++c)
                QVERIFY(std::abs(data[2 * i + c] - std::lround(heard[frame * 2 + c] * 32767)) <= 1);
        }
    }

    // The media-control device's stream shares the output, not the effects or the visualizer.
    void aPlainStreamTakesNoDspAndGivesNoData() {
        ManualAudio audio;
        const std::u16string path = Fixture("long.flac").toStdU16String();
        const HSTREAM s = GipAudio_StreamCreatePlain(path.c_str(), BASS_UNICODE);
        QVERIFY(s != 0);
        // A plain stream refuses a DSP.
        QCOMPARE(BASS_ChannelSetDSP(s, &silence, nullptr, 0), HDSP(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
        BASS_ChannelPlay(s, BASS_FALSE);
        QVERIFY(rms(audio.RenderSeconds(0.3), 0) > 0.2);
        qint16 data[1024];
        // DWORD(-1) is the failure value; a plain stream gives no data.
        QCOMPARE(BASS_ChannelGetData(s, data, 2048), DWORD(-1));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    }

    void outputVolumeActsPerChannel() {
        ManualAudio audio;
        // The low 16 bits set the left channel and the high 16 bits the right, as the checks below
        // show: 0xFFF8 on the left sounds, 0 on the right is silent.
        GipAudio_SetOutputVolume(0x0000FFF8);
        QCOMPARE(GipAudio_GetOutputVolume(), DWORD(0x0000FFF8));
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        BASS_ChannelPlay(s, BASS_FALSE);
        const QVector<float> out = audio.RenderSeconds(0.3);
        QVERIFY2(rms(out, 0) > 0.3, qPrintable(QString::number(rms(out, 0))));
        QCOMPARE(rms(out, 1), 0.0);
        GipAudio_SetOutputVolume(0xFFFFFFFF);
    }

    // On a surround output, routing to one side silences every speaker but that side's.
    void oneSideRoutingSilencesTheOtherSpeakers() {
        BASS_Free();
        QVERIFY(GipAudio_InitManual(44100, 6));
        // Left at full volume and right at zero, so on six channels only channel 0 may sound.
        GipAudio_SetOutputVolume(0x0000FFFF);
        const HSTREAM s = CreateStreamFor(Fixture("long.flac"));
        BASS_ChannelPlay(s, BASS_FALSE);
        std::vector<float> out(size_t(4410) * 6);
        // 4410 frames are 0.1 s at 44100 Hz, interleaved over six channels.
        QVERIFY(GipAudio_RenderManual(out.data(), 4410));
        std::array<double, 6> level{};
        // Keeps each channel's peak; the channel is the sample index modulo 6.
        for (size_t i = 0; i < out.size(); ++i)
            level[i % 6] = std::max(level[i % 6], double(std::abs(out[i])));
        QVERIFY(level[0] > 0.3);
        for (int c = 1; c < 6; ++c)
            QVERIFY2(level[size_t(c)] == 0.0, qPrintable(QStringLiteral("channel %1").arg(c)));
        GipAudio_SetOutputVolume(0xFFFFFFFF);
        BASS_Free();
    }

    // A sound system that is not there yet fails the first init, not every later one.
    void initFailsThenSucceedsOnceTheOutputIsThere() {
        BASS_Free();
        // Kept so the variable can be set back at the end.
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        qputenv("GIP_AUDIO_OUTPUT", "sdl");
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        // With the sdl output and a driver name that does not exist, init fails with a driver
        // error.
        QVERIFY(!BASS_Init(-1, 44100, 0, nullptr, nullptr));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
        // The dummy driver exists, so the next init succeeds even though the first one failed.
        qputenv("SDL_AUDIODRIVER", "dummy");
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        QVERIFY(BASS_Free());
        qputenv("SDL_AUDIODRIVER", driver);
        qunsetenv("GIP_AUDIO_OUTPUT");
    }

    void zeroAndStaleHandlesFail() {
        ManualAudio audio;
        const HSTREAM freed = CreateStreamFor(Fixture("tone.wav"));
        QVERIFY(BASS_StreamFree(freed));
        // Zero, a freed stream's handle, and a value no stream was given all fail the same way.
        for (const DWORD h : {DWORD(0), DWORD(freed), DWORD(0xDEADBE00)}) {
            QVERIFY(!BASS_ChannelPlay(h, BASS_FALSE));
            QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
            QVERIFY(!BASS_ChannelPause(h));
            QVERIFY(!BASS_ChannelStop(h));
            QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
            QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(-1));
            QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(-1));
            QVERIFY(!BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
            // A bad handle gives a negative number of seconds.
            QVERIFY(BASS_ChannelBytes2Seconds(h, 1000) < 0);
            QCOMPARE(BASS_ChannelSeconds2Bytes(h, 1.0), QWORD(-1));
            QCOMPARE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &EndCounter::Proc, nullptr), HSYNC(0));
            QCOMPARE(BASS_ChannelSetDSP(h, &silence, nullptr, 0), HDSP(0));
            char buffer[2048];
            QCOMPARE(BASS_ChannelGetData(h, buffer, 2048), DWORD(-1));
            QVERIFY(!BASS_StreamFree(h));
            QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        }
    }

    void freeReleasesEverythingAndInitWorksAgain() {
        HSTREAM before = 0;
        {
            ManualAudio audio;
            const HSTREAM s = CreateStreamFor(Fixture("tone.wav"));
            before = s;
            BASS_ChannelPlay(s, BASS_FALSE);
            // After a free the old handle fails with an init error, and a second free fails too.
            QVERIFY(BASS_Free());
            QVERIFY(!BASS_ChannelPlay(s, BASS_FALSE));
            QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
            QVERIFY(!BASS_Free());
        }
        // Recovery: the real output opens again after a free (SDL's dummy driver here).
        QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        // A second init while one is active is refused with an "already" error.
        QVERIFY(!BASS_Init(-1, 44100, 0, nullptr, nullptr));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        const HSTREAM s = CreateStreamFor(Fixture("tone.wav"));
        QVERIFY(s != before); // an old handle never names a stream of the new instance
        // Asked in the new instance, the old handle reads as not active.
        QVERIFY(!BASS_ChannelIsActive(before));
        QVERIFY(BASS_ChannelPlay(s, BASS_FALSE));
        QVERIFY(BASS_Free());
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr)); // the no-sound output
        QVERIFY(BASS_Free());
    }

    void versionAndDevices() {
        // The high 16 bits of the version must equal BASSVERSION from the header.
        QCOMPARE(BASS_GetVersion() >> 16, BASSVERSION);
        BASS_DEVICEINFO info{};
        // Device 0 is always the no-sound output.
        QVERIFY(BASS_GetDeviceInfo(0, &info));
        QCOMPARE(QString::fromUtf8(info.name), QStringLiteral("No sound"));
        DWORD device = 1;
        while (BASS_GetDeviceInfo(device, &info))
            ++device; // the dummy driver may list none; whatever it lists ends
        // Listing ends with a device error at the first number past the last device.
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    }
};

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
