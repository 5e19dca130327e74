#include "AudioTestKit.h"

#include "platform/audio/ManualOutput.h"

#include <QFileInfo>
#include <QTest>

ManualAudio::ManualAudio() {
    BASS_Free();
    GipAudio_SetOutputVolume(0xFFFFFFFF);
    if (!GipAudio_InitManual(Rate, Channels))
        qFatal("the manual output did not start");
}

ManualAudio::~ManualAudio() { BASS_Free(); }

QVector<float> ManualAudio::Render(int frames) {
    QVector<float> out(frames * Channels);
    GipAudio_RenderManual(out.data(), DWORD(frames));
    return out;
}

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

void EndCounter::Proc(HSYNC, DWORD channel, DWORD, void* user) {
    auto* self = static_cast<EndCounter*>(user);
    self->lastChannel = channel;
    ++self->calls;
}

HSYNC EndCounter::Attach(HSTREAM stream) { return BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &EndCounter::Proc, this); }

int EndCounter::Settled(int expected) {
    for (int i = 0; i < 100 && calls.load() < expected; ++i)
        QTest::qWait(10);
    QTest::qWait(50); // room for a call too many
    return calls.load();
}

QString Fixture(const char* name) { return QStringLiteral(GIP_TEST_FIXTURES "/") + QLatin1String(name); }
