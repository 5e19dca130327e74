#pragma once

#include "platform/audio/Bass.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <atomic>
#include <vector>

// The audio library on its manual output, rendered by the test on its own thread.
class ManualAudio {
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    ManualAudio();
    ~ManualAudio();

    // Renders frames and returns them, channels interleaved.
    QVector<float> Render(int frames);
    QVector<float> RenderSeconds(double seconds) { return Render(int(seconds * Rate)); }
};

// Creates a stream with the entry point the player would pick for the path's extension.
HSTREAM CreateStreamFor(const QString& path);

// The frequency of the strongest bin of the spectrum now being heard, in Hz.
double PeakFrequency(HSTREAM stream, float* peakMagnitude = nullptr);

// Counts the calls of an END sync on a library thread.
struct EndCounter {
    std::atomic<int> calls{0};
    std::atomic<DWORD> lastChannel{0};
    static void Proc(HSYNC, DWORD channel, DWORD, void* user);
    HSYNC Attach(HSTREAM stream);
    // Waits a little for calls the sync thread may still be making.
    int Settled(int expected);
};

QString Fixture(const char* name);

// Writes a mono 16-bit WAV of a quiet 440 Hz tone; after toneSeconds (when given) it falls silent.
void WriteToneWav(const QString& path, double seconds, int rate = 8000, double toneSeconds = -1);

// Writes a 16-bit stereo WAV at 44100 Hz of a sine, the same on both sides; at half of full
// scale unless another peak is given.
void WriteStereoTone(const QString& path, double hz, double seconds, int peak = 16384);

// Writes a 32-bit float WAV holding exactly these interleaved samples.
void WriteFloatWav(const QString& path, const std::vector<float>& samples, int channels, int rate);

// A WAV file whose codec tag no decoder knows: the container opens, the codec does not.
QByteArray UnknownCodecWav();
