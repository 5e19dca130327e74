// Play, pause, seek and free race the mixing thread's DSP calls, the output thread and the
// END syncs on the real-time no-sound output. Meant for ThreadSanitizer.
#include "platform/audio/Bass.h"
#include "support/AudioTestKit.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <random>
#include <semaphore>
#include <thread>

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

// A DSP that holds the mixer until it is let go.
struct Gate {
    std::binary_semaphore entered{0};
    std::binary_semaphore release{0};
    std::binary_semaphore done{0};
    std::atomic<bool> watchdogFired{false};
    std::atomic<bool> held{false};
    static void Hold(HDSP, DWORD, void*, DWORD, void* user) {
        auto* gate = static_cast<Gate*>(user);
        if (gate->held.exchange(true))
            return;
        gate->entered.release();
        gate->release.acquire();
    }
};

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
                GipAudio_SetOutputVolume(random() % 2 ? 0xFFFFFFFF : 0x80008000);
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
        GipAudio_SetOutputVolume(0xFFFFFFFF);
        QVERIFY(g_dspCalls.load() > 0);
        QVERIFY2(ended > 0, "no END sync was called in the race");
    }

    // While the mixer is held up inside one stream (as by a file on a slow disk), freeing
    // that stream and changing another's DSPs return at once: none of them waits for it.
    void commandsNeverWaitForAStuckMixer() {
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        const HSTREAM stuck = CreateStreamFor(Fixture("long.flac"));
        const HSTREAM other = CreateStreamFor(Fixture("tone.mp3"));
        QVERIFY(stuck && other);
        Gate gate;
        BASS_ChannelSetDSP(stuck, &Gate::Hold, &gate, 0);
        BASS_ChannelPlay(stuck, BASS_FALSE);
        gate.entered.acquire();
        // If a call below waited for the mixer, this releases it after a while and says so.
        std::thread watchdog([&gate] {
            if (!gate.done.try_acquire_for(std::chrono::seconds(5))) {
                gate.watchdogFired = true;
                gate.release.release();
            }
        });
        const HDSP dsp = BASS_ChannelSetDSP(other, &halve, nullptr, 0);
        QVERIFY(BASS_ChannelRemoveDSP(other, dsp));
        BASS_ChannelPlay(other, BASS_FALSE);
        QVERIFY(BASS_StreamFree(stuck));
        QVERIFY(BASS_ChannelPause(other));
        gate.done.release();
        watchdog.join();
        gate.release.release();
        QVERIFY(BASS_Free());
        QVERIFY2(!gate.watchdogFired, "a command waited for the mixer");
    }
};

QTEST_GUILESS_MAIN(TestAudioThreads)
#include "tst_audio_threads.moc"
