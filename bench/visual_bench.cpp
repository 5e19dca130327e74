// One frame of each visualizer display at 1920 x 1080: the renderer's pass into its off-screen
// image and the block copy into an off-screen target of the same size, with fixed sample data
// and the settings and origins the driver uses, plus the data fetch the driver makes before each
// frame (BASS_ChannelGetData of a playing stream on the no-sound output: the sound heard, or its
// 1024-point FFT). Printed beside the 33 ms between two frames
// (goal: under 2 ms), and beside the peer measured in the same run: Qt's own painter drawing the
// oscilloscope's 257-point trace the usual way (fill, polyline, drawImage) at the same size.
//
//   visual_bench [--benchmark_... options of Google Benchmark]
#include "platform/audio/Bass.h"
#include "visual/circle_vis.h"
#include "visual/osc_vis.h"
#include "visual/spectrum_vis.h"

#include <QPainter>
#include <QPolygon>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr double BudgetMs = 33.0;
constexpr double GoalMs = 2.0;

// 512 sample frames of two tones, left and right a little apart, as one fetch delivers them.
const TWaveData& Samples() {
    static const TWaveData data = [] {
        TWaveData d{};
        for (int k = 0; k < 512; ++k) {
            const double t = k / 44100.0;
            const double left = 0.6 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * 1000 * t);
            const double right =
                0.6 * std::sin(2 * M_PI * 440 * t + 0.4) + 0.3 * std::sin(2 * M_PI * 3000 * t);
            d[std::size_t(k)] =
                quint32(quint16(qint16(left * 32767))) | (quint32(quint16(qint16(right * 32767))) << 16);
        }
        return d;
    }();
    return data;
}

// Magnitudes falling with frequency, with two peaks, as a 1024-point FFT of music looks.
const TFFTData& Magnitudes() {
    static const TFFTData data = [] {
        TFFTData d{};
        for (int k = 0; k < 512; ++k)
            d[std::size_t(k)] = float(0.2 / (1.0 + k * 0.05) + (k == 10 || k == 70 ? 0.05 : 0.0));
        return d;
    }();
    return data;
}

QImage& Target() {
    static QImage target(W, H, QImage::Format_RGB32);
    return target;
}

void CircleScope(benchmark::State& state) {
    QPainter painter(&Target());
    TCircleScope vis(W, H);
    vis.SetOffset(20);
    vis.SetRes(2);
    vis.SetRadius(H / 2 - H / 10);
    for (auto _ : state)
        vis.Draw(painter, Samples(), W / 2, H / 2);
}

void Oscilloscope(benchmark::State& state) {
    QPainter painter(&Target());
    TOcilloScope vis(W, H);
    vis.SetOffset(20);
    vis.SetRes(2);
    for (auto _ : state)
        vis.Draw(painter, Samples(), W / 2 - 128, H / 2);
}

void Spectrum(benchmark::State& state, int mode) {
    QPainter painter(&Target());
    TSpectrum vis(W, H);
    vis.SetHeight(20);
    vis.SetRes(2);
    vis.SetWidth(5);
    vis.SetMode(mode);
    const int x = mode == 0 ? W / 2 - 65 : W / 2 - 6 * 65;
    for (auto _ : state)
        vis.Draw(painter, Magnitudes(), x, 60 - H / 2);
}

// A stream playing the fixture tone on the no-sound output, made anew for each fetch benchmark
// so that it is still playing throughout.
void Fetch(benchmark::State& state, DWORD length) {
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        state.SkipWithError("the audio library did not start");
        return;
    }
    const HSTREAM stream = BASS_StreamCreateFile(BASS_FALSE, GIP_BENCH_TONE, 0, 0, 0);
    if (!stream || !BASS_ChannelPlay(stream, BASS_FALSE)) {
        state.SkipWithError("the tone did not play");
        BASS_Free();
        return;
    }
    static TWaveData wave{};
    static TFFTData fft{};
    void* buffer = length == BASS_DATA_FFT1024 ? static_cast<void*>(fft.data()) : wave.data();
    for (auto _ : state) {
        if (BASS_ChannelGetData(stream, buffer, length) == DWORD(-1)) {
            state.SkipWithError("the fetch failed");
            break;
        }
    }
    BASS_StreamFree(stream);
    BASS_Free();
}

// The peer: the same trace through QPainter into an off-screen image, then drawImage.
void QtPainterTrace(benchmark::State& state) {
    QPainter painter(&Target());
    QImage frame(W, H, QImage::Format_RGB32);
    QPolygon trace(257);
    for (auto _ : state) {
        {
            QPainter p(&frame);
            p.fillRect(frame.rect(), Qt::black);
            p.setPen(Qt::white);
            for (int i = 0; i < 257; ++i) {
                const quint32 e = Samples()[std::size_t(i * 2)];
                const int s = int(qint16(e & 0xffff)) + int(qint16(e >> 16));
                trace.setPoint(i, W / 2 - 128 + i, H / 2 + int(s / 131070.0 * 20));
            }
            p.drawPolyline(trace);
        }
        painter.drawImage(QPoint(0, 0), frame);
    }
}

struct Figures {
    double cpuMs = 0;
    double wallMs = 0;
};

// Keeps each benchmark's time per frame for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Figures> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ms[run.benchmark_name()] = {run.GetAdjustedCPUTime() * toMs, run.GetAdjustedRealTime() * toMs};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("circle scope", CircleScope)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("oscilloscope", Oscilloscope)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spectrum, lines", Spectrum, 0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spectrum, bars", Spectrum, 1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("peer: QPainter trace", QtPainterTrace)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fetch: 2048 bytes", Fetch, DWORD(2048))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fetch: FFT1024", Fetch, BASS_DATA_FFT1024)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // Judged on CPU time: on a shared machine the wall clock also counts the waits for a core.
    const auto peer = collector.ms.find("peer: QPainter trace");
    const double waveFetch = collector.ms["fetch: 2048 bytes"].cpuMs;
    const double fftFetch = collector.ms["fetch: FFT1024"].cpuMs;
    bool over = false;
    std::printf("\none frame at %d x %d, fetched, drawn and copied (fetch %.3f ms, FFT fetch %.3f ms; frame "
                "budget %.0f ms, goal < %.0f ms of CPU):\n",
                W, H, waveFetch, fftFetch, BudgetMs, GoalMs);
    for (const auto& [name, figures] : collector.ms) {
        if (name.rfind("peer", 0) == 0 || name.rfind("fetch", 0) == 0)
            continue;
        const double ms = figures.cpuMs + (name.rfind("spectrum", 0) == 0 ? fftFetch : waveFetch);
        over = over || ms >= GoalMs;
        std::printf("  %-16s %6.3f ms CPU (drawing %6.3f ms wall)  %4.1f%% of the budget", name.c_str(), ms,
                    figures.wallMs, 100.0 * ms / BudgetMs);
        if (peer != collector.ms.end() && peer->second.cpuMs > 0)
            std::printf("  %4.2fx Qt's painter (%.3f ms)", ms / peer->second.cpuMs, peer->second.cpuMs);
        std::printf("%s\n", ms >= GoalMs ? "  - over the goal" : "");
    }
    return over || collector.ms.size() < 7 ? 1 : 0;
}
