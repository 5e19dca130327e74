// The three sound effects together (rotation, echo, flanger) on 44.1 kHz stereo, in the
// mixer's 1024-frame chunks: CPU time per second of audio, as a fraction of real time
// (goal: under 0.2 %), beside ffmpeg's own auto-panner, echo and flanger filters on the same
// length of noise (their CPU time less that of the same ffmpeg run without the filters).
//
//   effects_bench [SECONDS]
#include "ProgramCpuTime.h"
#include "playback/EffectProcs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Chunk = 1024;
constexpr double GoalPercent = 0.2;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds of one ffmpeg run on `seconds` of stereo pink noise, with the filter chain given
// (or none); negative when ffmpeg could not run.
double ffmpegCpuSeconds(int seconds, const char* filters) {
    const std::string source =
        "anoisesrc=color=pink:amplitude=0.25:sample_rate=44100:duration=" + std::to_string(seconds) +
        ",aformat=sample_fmts=flt:channel_layouts=stereo";
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", source};
    if (filters)
        command.insert(command.end(), {"-af", filters});
    command.insert(command.end(), {"-f", "null", "-"});
    return ProgramCpuSeconds(command);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    // One second of noise, run through again and again as a song would be.
    std::vector<float> second(size_t(2 * Rate));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (float& sample : second)
        sample = noise(random);
    std::vector<float> block(size_t(2 * Chunk));

    RotateState rotate;
    EchoState echo;
    FlangerState flanger;
    const double start = threadCpuSeconds();
    for (int s = 0; s < seconds; ++s) {
        for (int frame = 0; frame < Rate; frame += Chunk) {
            const int frames = std::min(Chunk, Rate - frame);
            std::copy_n(second.begin() + 2 * frame, 2 * frames, block.begin());
            const DWORD bytes = DWORD(2 * frames * sizeof(float));
            RotateProc(0, 0, block.data(), bytes, &rotate);
            EchoProc(0, 0, block.data(), bytes, &echo);
            FlangerProc(0, 0, block.data(), bytes, &flanger);
        }
    }
    const double ours = (threadCpuSeconds() - start) / seconds;
    // Keeps the work from being optimised away.
    volatile float sink = block[0];
    (void)sink;

    const double percent = 100.0 * ours;
    std::printf(
        "effects (rotation+echo+flanger) on %d s of 44.1 kHz stereo: %.4f ms CPU per second of audio = "
        "%.4f %% of real time (goal under %.1f %%)\n",
        seconds, ours * 1e3, percent, GoalPercent);

    const double plain = ffmpegCpuSeconds(seconds, nullptr);
    const double filtered = ffmpegCpuSeconds(seconds, "apulsator,aecho=1:1:27.2:0.5,flanger");
    if (plain >= 0 && filtered >= 0) {
        const double peer = std::max(1e-9, (filtered - plain) / seconds);
        std::printf("ffmpeg apulsator+aecho+flanger on the same length: %.4f ms CPU per second of audio; "
                    "ratio ours/ffmpeg %.2f\n",
                    peer * 1e3, ours / peer);
    } else {
        std::printf("ffmpeg did not run: no peer figure\n");
    }
    return percent < GoalPercent ? 0 : 1;
}
