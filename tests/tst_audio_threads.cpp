// Play, pause, seek and free race the mixing thread's DSP calls, the output thread and the
// END syncs on the real-time no-sound output. Meant for ThreadSanitizer.
#include "platform/audio/Bass.h"
#include "support/AudioTestKit.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <random>

namespace {

std::atomic<int> g_dspCalls{0};
std::atomic<int> g_ends{0};

void halve(HDSP, DWORD, void* buffer, DWORD length, void*) {
    auto* samples = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / sizeof(float); ++i)
        samples[i] *= 0.5f;
    ++g_dspCalls;
}

// Ends arrive on a library thread, which may call back into the library.
void onEnd(HSYNC, DWORD channel, DWORD, void*) {
    ++g_ends;
    BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    BASS_ChannelIsActive(channel);
}

} // namespace

class TestAudioThreads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsRaceTheLibraryThreads() {
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        std::mt19937 random(12345);
        QVector<HSTREAM> streams;
        QElapsedTimer clock;
        clock.start();
        int ended = 0;
        while (clock.elapsed() < 2500) {
            if (streams.size() < 3) {
                const HSTREAM s = CreateStreamFor(Fixture(streams.size() % 2 ? "tone.wav" : "tone.mp3"));
                QVERIFY(s);
                BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &onEnd, nullptr);
                BASS_ChannelSetDSP(s, &halve, nullptr, int(random() % 3));
                BASS_ChannelPlay(s, BASS_FALSE);
                streams.append(s);
            }
            const HSTREAM s = streams[int(random() % streams.size())];
            switch (random() % 7) {
            case 0:
                BASS_ChannelPause(s);
                break;
            case 1:
                BASS_ChannelPlay(s, BASS_FALSE);
                break;
            case 2: // close to the end, so ends keep coming
                BASS_ChannelSetPosition(
                    s, BASS_ChannelGetLength(s, BASS_POS_BYTE) - BASS_ChannelSeconds2Bytes(s, 0.05),
                    BASS_POS_BYTE);
                BASS_ChannelPlay(s, BASS_FALSE);
                break;
            case 3:
                BASS_ChannelStop(s);
                break;
            case 4: {
                const HDSP dsp = BASS_ChannelSetDSP(s, &halve, nullptr, 1);
                BASS_ChannelRemoveDSP(s, dsp);
                break;
            }
            case 5:
                if (random() % 4 == 0) {
                    QVERIFY(BASS_StreamFree(s));
                    streams.removeOne(s);
                }
                break;
            default: {
                char data[2048];
                BASS_ChannelGetData(s, data, 2048);
                BASS_ChannelGetData(s, data, BASS_DATA_FFT1024);
                break;
            }
            }
            QTest::qWait(int(random() % 15));
            ended = g_ends.load();
        }
        QVERIFY(BASS_Free());
        QVERIFY(g_dspCalls.load() > 0);
        QVERIFY2(ended > 0, "no END sync was called in the race");
    }
};

QTEST_GUILESS_MAIN(TestAudioThreads)
#include "tst_audio_threads.moc"
