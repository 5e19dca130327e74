#include "support/PlayerRig.h"

#include "playback/EffectProcs.h"

#include <QTest>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Samples = std::vector<float>;

// Runs a procedure over the whole block in one call, as the mixer would for one chunk.
template <class State> void Run(DSPPROC proc, State& state, Samples& block) {
    proc(0, 0, block.data(), DWORD(block.size() * sizeof(float)), &state);
}

// QCOMPARE takes floats as equal when they are close; these comparisons are to the last bit.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// The pair index where a channel (0 left, 1 right) is smallest within [from, to).
int SmallestAt(const Samples& block, int channel, int from, int to) {
    int at = from;
    for (int i = from; i < to; ++i)
        if (block[size_t(2 * i + channel)] < block[size_t(2 * at + channel)])
            at = i;
    return at;
}

constexpr int Rate = ManualAudio::Rate;
constexpr float Dc = 0.1f; // the left level of the test song; its right channel is silent

// Stereo frames with the left channel at Dc and the right one silent.
Samples DcSong(int frames) {
    Samples song(size_t(2 * frames), 0.0f);
    for (size_t k = 0; k < song.size(); k += 2)
        song[k] = Dc;
    return song;
}

// A song with a constant left channel and a silent right one: an echo shows as the right
// channel's level, Dc / 2 for one copy of the echo and twice that for two.
struct EffectRig : PlayerRig {
    explicit EffectRig(int songs = 2) {
        shell.shuffle = false;
        for (int i = 0; i < songs; ++i) {
            const QString path = data.filePath(QStringLiteral("dc%1.wav").arg(i));
            WriteFloatWav(path, DcSong(10 * Rate), 2, Rate);
            state.MusicList.append(path);
        }
        sequencer.SiradakiSarkiCal(0);
    }
    void Mark(Effect effect, bool marked) {
        shell.effectMarks[size_t(effect)] = marked;
        engine.EffectExecute(effect);
    }
    // The right channel of the next frames.
    Samples Right(int frames) {
        const QVector<float> out = audio.Render(frames);
        Samples right;
        for (qsizetype i = 1; i < out.size(); i += 2)
            right.push_back(out[i]);
        return right;
    }
};

// The right channel's level at its first sound, and where that is (-1: it stays silent).
QPair<int, float> FirstSound(const Samples& right) {
    for (size_t i = 0; i < right.size(); ++i)
        if (right[i] != 0.0f)
            return {int(i), right[i]};
    return {-1, 0.0f};
}

} // namespace

class TestEffects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void floatModKeepsTheSignOfTheDividend_data() {
        QTest::addColumn<float>("d");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("expected");
        QTest::newRow("fraction") << 1.0f << 175.35f << float((long double)175.35f - 175.0L);
        QTest::newRow("negative") << 1.0f << -0.25f << -0.25f;
        QTest::newRow("below d") << 3.14159274f << 3.0f << 3.0f;
        QTest::newRow("wraps") << 3.14159274f << 3.14162f
                               << float((long double)3.14162f - (long double)3.14159274f);
    }
    void floatModKeepsTheSignOfTheDividend() {
        QFETCH(float, d);
        QFETCH(float, x);
        QFETCH(float, expected);
        QCOMPARE(Bits(FloatMod(d, x)), Bits(expected));
    }

    // The rotation's quick sine may decide a rounding only when no long double sine could
    // round otherwise.
    void roundsAlikeOnlyFarFromAFloatMidpoint_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("alike");
        QTest::newRow("exact") << 0.5 << true;
        QTest::newRow("silence") << 0.0 << true;
        QTest::newRow("a quarter step up") << 1.0 + 0x1p-25 << true;
        QTest::newRow("on the midpoint") << 1.0 + 0x1p-24 << false;
        QTest::newRow("just past the midpoint") << 1.0 + 0x1p-24 + 0x1p-51 << false;
        QTest::newRow("negative, near the midpoint") << -(1.0 + 0x1p-24 - 0x1p-51) << false;
        // Below a power of two the gap to the lower neighbour is half as wide.
        QTest::newRow("under 2, near the lower midpoint") << 2.0 - 0x1p-24 + 0x1p-50 << false;
        QTest::newRow("under 2, clear of it") << 2.0 - 0x1p-26 << true;
        QTest::newRow("too small for a float") << 1e-50 << false;
        QTest::newRow("too large for a float") << 1e39 << false;
    }
    void roundsAlikeOnlyFarFromAFloatMidpoint() {
        QFETCH(double, value);
        QFETCH(bool, alike);
        QCOMPARE(RoundsAlike(value, float(value)), alike);
    }

    void rotationRoundsAsTheLongDoubleSineDoes() {
        RotateState rotate;
        const int pairs = 300000;
        Samples block(size_t(2 * pairs));
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (float& sample : block)
            sample = noise(random);
        const Samples input = block;
        Run(&RotateProc, rotate, block);
        float phase = RotateState::StartPhase;
        for (int i = 0; i < pairs; ++i) {
            const long double extended = phase;
            QCOMPARE(Bits(block[size_t(2 * i)]),
                     Bits(float(input[size_t(2 * i)] * std::fabs(std::sin(extended)))));
            QCOMPARE(Bits(block[size_t(2 * i + 1)]),
                     Bits(float(input[size_t(2 * i + 1)] * std::fabs(std::cos(extended)))));
            phase = float(std::fmod(float(extended + 0.00003L), 3.14159274f));
        }
    }

    // Products that the double sine would round one step away from what the long double one
    // gives (found by search over all samples in [1, 2)).
    void rotationTakesTheLongDoubleSineWhereTheDoubleOneRoundsOtherwise_data() {
        QTest::addColumn<uint>("phase");
        QTest::addColumn<int>("channel");
        QTest::addColumn<uint>("sample");
        QTest::addColumn<float>("expected");
        QTest::newRow("left, by the sine") << 0x4025ae03u << 0 << 0x3feef261u << 0x1.f5e53ap-1f;
        QTest::newRow("right, by the cosine") << 0x3d953280u << 1 << 0x3ff1045bu << 0x1.e0c166p+0f;
    }
    void rotationTakesTheLongDoubleSineWhereTheDoubleOneRoundsOtherwise() {
        QFETCH(uint, phase);
        QFETCH(int, channel);
        QFETCH(uint, sample);
        QFETCH(float, expected);
        RotateState rotate;
        rotate.RotatePhase = std::bit_cast<float>(uint32_t(phase));
        Samples pair{0.0f, 0.0f};
        pair[size_t(channel)] = std::bit_cast<float>(uint32_t(sample));
        Run(&RotateProc, rotate, pair);
        QCOMPARE(Bits(pair[size_t(channel)]), Bits(expected));
    }

    void echoComesBackAtHalfLevelOnTheOtherSide() {
        EchoState echo;
        Samples block(2 * 3000, 0.0f);
        block[0] = 1.0f;
        Run(&EchoProc, echo, block);
        for (int pair = 0; pair < 3000; ++pair) {
            const float left = pair == 0 ? 1.0f : pair == 2400 ? 0.25f : 0.0f;
            const float right = pair == 1200 ? 0.5f : 0.0f;
            QCOMPARE(block[size_t(2 * pair)], left);
            QCOMPARE(block[size_t(2 * pair + 1)], right);
        }
        QCOMPARE(echo.EchoPos, 3000 % 1200);
    }

    void rotationSwingsTheChannelsAgainstEachOther() {
        RotateState rotate;
        const int pairs = 200000;
        Samples block(size_t(2 * pairs), 1.0f);
        Run(&RotateProc, rotate, block);
        QCOMPARE(Bits(block[0]), Bits(0.70710677f)); // sin of the start phase, just below pi/4
        QCOMPARE(Bits(block[1]), Bits(0.70710683f));
        const int rightSilent = SmallestAt(block, 1, 0, 52000);
        QVERIFY2(std::abs(rightSilent - 26160) <= 5, qPrintable(QString::number(rightSilent)));
        QVERIFY(block[size_t(2 * rightSilent)] > 0.9999f);
        const int firstWrap = SmallestAt(block, 0, 52000, 104000);
        QVERIFY2(std::abs(firstWrap - 78450) <= 5, qPrintable(QString::number(firstWrap)));
        QVERIFY(block[size_t(2 * firstWrap + 1)] > 0.9999f);
        const int secondWrap = SmallestAt(block, 0, 156000, 200000);
        QVERIFY2(std::abs(secondWrap - firstWrap - 104630) <= 2,
                 qPrintable(QString::number(secondWrap - firstWrap)));
        QVERIFY(rotate.RotatePhase >= 0.0f && rotate.RotatePhase < 3.14159274f);
    }

    void flangerAddsASweptDelayedCopy() {
        FlangerState flanger;
        flanger.FlangerBuffer[3] = {9.0f, 9.0f}; // left over from an earlier run
        flanger.Reset();
        Samples block(2 * 400, 0.0f);
        block[0] = 1.0f;
        Run(&FlangerProc, flanger, block);
        // The sweep starts at 175 moving up, so the copy is about 175 pairs late, split between
        // two neighbouring pairs by the sweep's fraction.
        for (int pair = 0; pair < 350; ++pair) {
            const float expected = pair == 0     ? 1.0f
                                   : pair == 174 ? 0.3478088f
                                   : pair == 175 ? 0.6501923f
                                                 : 0.0f;
            QVERIFY2(std::abs(block[size_t(2 * pair)] - expected) < 1e-6f, qPrintable(QString::number(pair)));
            QCOMPARE(block[size_t(2 * pair + 1)], 0.0f);
        }
        QCOMPARE(flanger.FlangerPos, 400 - 350);
    }

    void flangerTurnsAboveThreeHundredFifty() {
        FlangerState flanger;
        Samples pair(2, 0.0f);
        float highest = 0;
        int turns = 0, firstTurn = -1, secondTurn = -1;
        for (int i = 0; i < 300000; ++i) {
            const float step = flanger.FlangerSweepStep;
            Run(&FlangerProc, flanger, pair);
            highest = std::max(highest, flanger.FlangerSweep);
            if (flanger.FlangerSweepStep != step)
                (turns++ == 0 ? firstTurn : secondTurn) = i;
        }
        QVERIFY(highest > 350.0f && highest < 350.01f); // it goes past 349 and turns only past 350
        QVERIFY2(std::abs(firstTurn - 87190) <= 5, qPrintable(QString::number(firstTurn)));
        QVERIFY2(std::abs(secondTurn - firstTurn - 174730) <= 5, qPrintable(QString::number(secondTurn)));
        QVERIFY(flanger.FlangerSweepStep > 0); // back up again after the bottom
    }

    void anOddLastSampleIsLeftAlone_data() {
        QTest::addColumn<int>("effect");
        QTest::newRow("rotate") << int(Effect::Rotate);
        QTest::newRow("echo") << int(Effect::Echo);
        QTest::newRow("flanger") << int(Effect::Flanger);
    }
    void anOddLastSampleIsLeftAlone() {
        QFETCH(int, effect);
        RotateState rotate;
        EchoState echo;
        FlangerState flanger;
        // Three mono samples: one pair and a last sample, which another pass would change.
        Samples block{0.5f, 0.5f, 0.75f};
        for (int pass = 0; pass < 2; ++pass) {
            if (Effect(effect) == Effect::Rotate)
                Run(&RotateProc, rotate, block);
            else if (Effect(effect) == Effect::Echo)
                Run(&EchoProc, echo, block);
            else
                Run(&FlangerProc, flanger, block);
        }
        QCOMPARE(block[2], 0.75f);
        QCOMPARE(echo.EchoPos, Effect(effect) == Effect::Echo ? 2 : 0);
        QCOMPARE(flanger.FlangerPos, Effect(effect) == Effect::Flanger ? 2 : 0);
    }

    // Through the library: whatever order they are attached in, rotation runs first, then the
    // echo, then the flanger, each once on every block.
    void theLibraryRunsTheEffectsInTheirOrder() {
        EffectRig rig(1);
        rig.transport.Stop1Click();
        for (const Effect effect : {Effect::Flanger, Effect::Echo, Effect::Rotate})
            rig.engine.Effects.Load(effect, rig.engine.CurrentStream);
        rig.transport.Play1Click();
        const int frames = 3 * Rate;
        const QVector<float> heard = rig.audio.Render(frames);

        RotateState rotate;
        EchoState echo;
        FlangerState flanger;
        Samples expected = DcSong(frames);
        Run(&RotateProc, rotate, expected);
        Run(&EchoProc, echo, expected);
        Run(&FlangerProc, flanger, expected);
        for (int i = 0; i < 2 * frames; ++i)
            QVERIFY2(std::abs(heard[i] - expected[size_t(i)]) < 1e-6f, qPrintable(QString::number(i)));
    }

    void anEffectMarkedDuringPlaybackIsHeardOnce() {
        EffectRig rig;
        rig.audio.Render(Rate / 5);
        rig.Mark(Effect::Echo, true);
        rig.transport.Play1Click(); // a second play adds no second echo
        const auto [at, level] = FirstSound(rig.Right(Rate));
        QVERIFY(at >= 1200);
        QCOMPARE(level, Dc / 2);
    }

    void stopAndPlayKeepTheEffect() {
        EffectRig rig;
        rig.Mark(Effect::Echo, true);
        rig.audio.Render(Rate / 5);
        rig.transport.Stop1Click();
        rig.transport.Play1Click();
        // The history goes on: the echo is there at once.
        const auto [at, level] = FirstSound(rig.Right(Rate / 10));
        QVERIFY(at >= 0 && at < 1200);
        QVERIFY(level > 0);
    }

    void aNewSongStartsTheEffectAfresh() {
        EffectRig rig;
        rig.Mark(Effect::Echo, true);
        rig.audio.Render(Rate / 5);
        rig.transport.Next1Click();
        const auto [at, level] = FirstSound(rig.Right(Rate));
        QCOMPARE(at, 1200); // an empty history, attached from the new song's first pair
        QCOMPARE(level, Dc / 2);
        QVERIFY(rig.engine.Effects.EchoDSP != 0);
    }

    void unmarkingTakesTheEffectOff() {
        EffectRig rig;
        rig.Mark(Effect::Echo, true);
        rig.audio.Render(Rate / 5);
        rig.Mark(Effect::Echo, false);
        QCOMPARE(rig.engine.Effects.EchoDSP, HDSP(0));
        QCOMPARE(FirstSound(rig.Right(Rate / 2)).first, -1);
    }

    void markingAnEffectInTheOtherEngineSwitchesBack() {
        EffectRig rig;
        rig.shell.MarkEngine(true);
        const HSTREAM before = rig.engine.CurrentStream;
        rig.Mark(Effect::Echo, true);
        QVERIFY(rig.shell.bass);
        QVERIFY(rig.engine.CurrentStream != before);
        QCOMPARE(rig.settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("Bass"));
        const auto [at, level] = FirstSound(rig.Right(Rate));
        QCOMPARE(at, 1200); // restarted from the beginning, with one echo
        QCOMPARE(level, Dc / 2);
    }

    // Song changes while the mixer runs the effects on its own thread: the old stream's effects
    // are off it before the new stream's attach resets their state (ThreadSanitizer checks).
    void songChangesRaceTheMixer() {
        EffectRig rig(3);
        QVERIFY(BASS_Free() && BASS_Init(0, Rate, 0, nullptr, nullptr)); // the real-time no-sound output
        rig.shell.effectMarks.fill(true);
        for (int i = 0; i < 60; ++i) {
            rig.transport.Next1Click();
            QVERIFY(rig.engine.Effects.RotateDSP && rig.engine.Effects.EchoDSP &&
                    rig.engine.Effects.FlangerDSP);
            QTest::qWait(i % 7);
        }
    }

    void aFailedAttachKeepsTheMark() {
        PlayerRig rig; // no song: no stream
        rig.shell.effectMarks[size_t(Effect::Flanger)] = true;
        rig.engine.EffectExecute(Effect::Flanger);
        QCOMPARE(rig.engine.Effects.FlangerDSP, HDSP(0));
        QVERIFY(rig.shell.effectMarks[size_t(Effect::Flanger)]);
    }
};

QTEST_GUILESS_MAIN(TestEffects)
#include "tst_effects.moc"
