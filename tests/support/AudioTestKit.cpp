/*
 * Test helpers around the audio library: a manual-output session whose audio the test renders
 * itself, stream creation chosen by file extension, a probe for the strongest FFT bin, a counter
 * for END syncs, and writers for WAV fixtures. The WAV writers assemble a 44-byte RIFF header
 * field by field, appending each value's bytes as they lie in memory, and then append the sample
 * data.
 */
#include "AudioTestKit.h"

#include "platform/audio/ManualOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cmath>

// Frees any session left behind so the manual init starts from a freed library; a failed start
// aborts the whole test run.
ManualAudio::ManualAudio() {
    BASS_Free();
    GipAudio_SetOutputVolume(0xFFFFFFFF);
    if (!GipAudio_InitManual(Rate, Channels))
        qFatal("the manual output did not start");
}

ManualAudio::~ManualAudio() {
    BASS_Free();
}

// Sized for frames × Channels floats, into which the render writes channels interleaved.
QVector<float> ManualAudio::Render(int frames) {
    QVector<float> out(frames * Channels);
    GipAudio_RenderManual(out.data(), DWORD(frames));
    return out;
}

// The extension is lowercased, so "a.FLAC" still takes the FLAC entry point; any other extension
// goes to the generic creator. wide lives until the call returns, and BASS_UNICODE makes the
// library read the path as UTF-16.
HSTREAM CreateStreamFor(const QString& path) {
    const std::u16string wide = path.toStdU16String();
    const QString extension = QFileInfo(path).suffix().toLower();
    const void* file = wide.c_str();
    if (extension == QLatin1String("flac"))
        return BASS_FLAC_StreamCreateFile(BASS_FALSE, file, 0, 0, BASS_UNICODE);
    if (extension == QLatin1String("wma"))
        return BASS_WMA_StreamCreateFile(BASS_FALSE, file, 0, 0, BASS_UNICODE);
    if (extension == QLatin1String("webm"))
        return BASS_WEBM_StreamCreateFile(BASS_FALSE, file, 0, 0, BASS_UNICODE, 0);
    return BASS_StreamCreateFile(BASS_FALSE, file, 0, 0, BASS_UNICODE);
}

// The 1024-point FFT yields 512 bins, each Rate / 1024 ≈ 43.07 Hz wide. Bin 0, the DC term, is
// skipped, and on a tie the lower bin is kept. A 440 Hz tone peaks in bin 10, which reports about
// 430.7 Hz. A failed fetch returns -1.
double PeakFrequency(HSTREAM stream, float* peakMagnitude) {
    float bins[512] = {};
    if (BASS_ChannelGetData(stream, bins, BASS_DATA_FFT1024) == DWORD(-1))
        return -1;
    int peak = 1;
    for (int i = 1; i < 512; ++i)
        if (bins[i] > bins[peak])
            peak = i;
    if (peakMagnitude)
        *peakMagnitude = bins[peak];
    return peak * double(ManualAudio::Rate) / 1024.0;
}

// Runs on a library thread, so both counters are atomics; user is the EndCounter that Attach
// registered.
void EndCounter::Proc(HSYNC, DWORD channel, DWORD, void* user) {
    auto* self = static_cast<EndCounter*>(user);
    self->lastChannel = channel;
    ++self->calls;
}

// Passes this as user, so the counter must outlive the sync.
HSYNC EndCounter::Attach(HSTREAM stream) {
    return BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &EndCounter::Proc, this);
}

// Polls up to 100 × 10 ms, about one second, for the expected count, then waits 50 ms more either
// way.
int EndCounter::Settled(int expected) {
    for (int i = 0; i < 100 && calls.load() < expected; ++i)
        QTest::qWait(10);
    QTest::qWait(50); // room for a call too many
    return calls.load();
}

// The prefix is a literal macro joined at compile time.
QString Fixture(const char* name) {
    return QStringLiteral(GIP_TEST_FIXTURES "/") + QLatin1String(name);
}

// frames is rounded and toneFrames truncated, and a negative toneSeconds keeps the tone to the
// end. One second at 8000 Hz gives 8000 frames, 16000 data bytes and a RIFF size of 16036.
void WriteToneWav(const QString& path, double seconds, int rate, double toneSeconds) {
    const quint32 frames = quint32(std::lround(seconds * rate));
    const quint32 toneFrames = toneSeconds < 0 ? frames : quint32(toneSeconds * rate);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    // PCM, mono, 16-bit: the byte rate is rate × 2 and the block align 2.
    u32(36 + frames * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(rate));
    u32(quint32(rate) * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        u16(quint16(i < toneFrames ? qint16(3000 * std::sin(2 * M_PI * 440 * i / rate)) : 0));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(wav);
}

void WriteStereoTone(const QString& path, double hz, double seconds, int peak) {
    constexpr int rate = 44100;
    // Four bytes per frame, with one sample written to both channels: 0.5 s gives 22050 frames and
    // 88200 data bytes.
    const auto frames = quint32(seconds * rate);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    u32(36 + frames * 4);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    wav += "data";
    u32(frames * 4);
    for (quint32 i = 0; i < frames; ++i) {
        const auto v = quint16(qint16(std::lround(peak * std::sin(2 * M_PI * hz * i / rate))));
        u16(v);
        u16(v);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(wav);
}

void WriteFloatWav(const QString& path, const std::vector<float>& samples, int channels, int rate) {
    // Format 3 with a block align of channels × 4; the samples go in unchanged.
    const auto dataBytes = quint32(samples.size() * sizeof(float));
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(3); // IEEE float
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels) * 4);
    u16(quint16(channels * 4));
    u16(32);
    wav += "data";
    u32(dataBytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), qsizetype(dataBytes));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(wav);
}

QByteArray UnknownCodecWav() {
    // The length is given explicitly because the literal holds zero bytes, which would otherwise
    // end it. 4096 bytes of data follow.
    QByteArray wav("RIFF\x2c\x10\0\0WAVEfmt "
                   "\x10\0\0\0\x34\x12\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\x00\x10\0\0",
                   44);
    return wav + QByteArray(4096, '\x11');
}
