// The audio library through a PulseAudio server, as a listener would time it. Run it inside
// tools/pulse-session.sh (it plays to the default sink and records that sink's monitor).
//
//   pulse_bench latency TONE_FILE [--period-frames N]
//       how long after BASS_ChannelPause the output goes silent, and after BASS_ChannelPlay
//       it sounds again, in ms and in device periods of N frames (default 1024: the SDL output)
//   pulse_bench idle SECONDS
//       CPU and wake-ups per thread with the library initialised on the default output and
//       nothing playing
//
// Timing: the recording and the commands need one clock. Before the library plays, a few
// clicks go out through a plain libpulse stream; the server tells how long until each click is
// heard (pa_simple_get_latency of a playback stream), which places the recording on the
// steady clock. Each command's latency is then where its effect lies in the recording.
#include "SoundAnalysis.h"
#include "platform/audio/Bass.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rate = 44100;

double sinceMs(Clock::time_point origin, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - origin).count();
}

const char* monitorName() {
    const char* name = std::getenv("GIP_PULSE_MONITOR");
    return name ? name : "gipcheck.monitor";
}

// Records the default sink's monitor on its own thread until stopped.
class Recorder {
public:
    bool Start(std::string& error) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = Rate / 100 * 4; // 10 ms
        int code = 0;
        stream_ = pa_simple_new(nullptr, "gip pulse_bench", PA_STREAM_RECORD, monitorName(), "recorder",
                                &spec, nullptr, &attr, &code);
        if (!stream_) {
            error = pa_strerror(code);
            return false;
        }
        samples_.reserve(std::size_t(Rate) * 2 * 120);
        thread_ = std::thread([this] { run(); });
        // The idle sink renders ahead: what it rendered before this recording began never comes.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (received_.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return received_.load() > 0;
    }
    std::vector<int16_t> Stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        if (stream_)
            pa_simple_free(stream_);
        stream_ = nullptr;
        return std::move(samples_);
    }

private:
    void run() {
        int16_t chunk[Rate / 100 * 2];
        while (!stop_.load()) {
            int code = 0;
            if (pa_simple_read(stream_, chunk, sizeof chunk, &code) < 0)
                break;
            samples_.insert(samples_.end(), chunk, chunk + std::size(chunk));
            received_.fetch_add(1);
        }
    }

    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::vector<int16_t> samples_; // recorder thread only until Stop
};

// Sends short clicks and notes when the server says each one ends in the listener's ears.
bool SendClicks(int count, std::vector<double>& heardEndsMs, Clock::time_point origin, std::string& error) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
    const int frames = Rate / 100; // 10 ms
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(frames * 4);
    attr.prebuf = uint32_t(frames * 4);
    attr.minreq = uint32_t(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "gip pulse_bench", PA_STREAM_PLAYBACK, nullptr, "click", &spec,
                                      nullptr, &attr, &code);
    if (!stream) {
        error = pa_strerror(code);
        return false;
    }
    std::vector<int16_t> click(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        click[2 * i] = click[2 * i + 1] = int16_t(16000 * std::sin(2 * M_PI * 3000.0 * i / Rate));
    for (int c = 0; c < count; ++c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pa_simple_write(stream, click.data(), click.size() * 2, &code);
        const pa_usec_t untilHeard = pa_simple_get_latency(stream, &code);
        heardEndsMs.push_back(sinceMs(origin, Clock::now()) + double(untilHeard) / 1000.0);
    }
    pa_simple_drain(stream, &code);
    pa_simple_free(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

int latency(const char* file, int periodFrames) {
    const Clock::time_point origin = Clock::now();
    Recorder recorder;
    std::string error;
    if (!recorder.Start(error)) {
        std::fprintf(stderr, "pulse_bench: cannot record %s: %s\n", monitorName(), error.c_str());
        recorder.Stop();
        return 2;
    }
    const double recordingStartMs = sinceMs(origin, Clock::now());
    constexpr int clicks = 3;
    std::vector<double> clickEnds;
    if (!SendClicks(clicks, clickEnds, origin, error)) {
        std::fprintf(stderr, "pulse_bench: cannot play a click: %s\n", error.c_str());
        recorder.Stop();
        return 2;
    }

    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "pulse_bench: BASS_Init failed (error %d)\n", BASS_ErrorGetCode());
        recorder.Stop();
        return 2;
    }
    const HSTREAM stream = BASS_StreamCreateFile(BASS_FALSE, file, 0, 0, 0);
    if (!stream) {
        std::fprintf(stderr, "pulse_bench: cannot open %s (error %d)\n", file, BASS_ErrorGetCode());
        BASS_Free();
        recorder.Stop();
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    constexpr int cycles = 6;
    std::vector<double> playAt, pauseAt;
    for (int c = 0; c < cycles; ++c) {
        playAt.push_back(sinceMs(origin, Clock::now()));
        BASS_ChannelPlay(stream, BASS_FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        pauseAt.push_back(sinceMs(origin, Clock::now()));
        BASS_ChannelPause(stream);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    BASS_Free();
    const std::vector<int16_t> samples = recorder.Stop();

    // Silences of 100 ms and more: between clicks, before the tone, and each pause.
    AnalysisOptions options;
    options.oneSong = true;
    options.minDropoutMs = 100;
    const Analysis heard = AnalyseStereo(samples.data(), samples.size() / 2, options);
    if (heard.dropouts.size() != std::size_t(clicks - 1 + cycles)) {
        std::fprintf(stderr, "pulse_bench: expected %d clicks and %d pauses, heard:\n", clicks, cycles);
        PrintAnalysis(stderr, heard);
        return 1;
    }
    // Recording time → steady clock, from the clicks' ends (each where a silence begins).
    std::vector<double> offsets;
    for (int c = 0; c < clicks; ++c)
        offsets.push_back(clickEnds[std::size_t(c)] - heard.dropouts[std::size_t(c)].atMs);
    const double offset = median(offsets);
    double spread = 0;
    for (double o : offsets)
        spread = std::max(spread, std::abs(o - offset));

    std::vector<double> toSound, toSilence;
    for (int c = 0; c < cycles; ++c) {
        const Dropout& before = heard.dropouts[std::size_t(clicks - 1 + c)];
        const double soundAt = before.atMs + before.lengthMs + offset;
        toSound.push_back(soundAt - playAt[std::size_t(c)]);
        if (c + 1 < cycles) {
            const Dropout& after = heard.dropouts[std::size_t(clicks + c)];
            toSilence.push_back(after.atMs + offset - pauseAt[std::size_t(c)]);
        }
    }
    // The last pause: the sound ends where the recording's sound ends.
    toSilence.push_back(heard.lengthMs - heard.trailingSilenceMs + offset - pauseAt.back());

    const double periodMs = 1000.0 * periodFrames / Rate;
    auto show = [&](const char* what, const std::vector<double>& v) {
        const double worst = *std::max_element(v.begin(), v.end());
        std::printf("%-22s median %6.1f ms (%.2f periods), worst %6.1f ms (%.2f periods) over %zu\n", what,
                    median(v), median(v) / periodMs, worst, worst / periodMs, v.size());
    };
    std::printf("latency through the sound server (period %d frames = %.1f ms; clock placed to +-%.1f ms; "
                "recording began %.0f ms in)\n",
                periodFrames, periodMs, spread, recordingStartMs);
    show("play-to-sound", toSound);
    show("pause-to-silence", toSilence);
    std::printf("  first play (stream start) %.1f ms; goal: each within one period\n", toSound.front());
    return 0;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct ThreadSwitches {
    std::string name;
    long switches = 0;
};

std::vector<std::pair<std::string, ThreadSwitches>> threadSwitches() {
    std::vector<std::pair<std::string, ThreadSwitches>> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        ThreadSwitches t;
        std::string line;
        while (std::getline(status, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "Name:")
                words >> t.name;
            else if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                long n = 0;
                words >> n;
                t.switches += n;
            }
        }
        threads.emplace_back(entry->d_name, t);
    }
    closedir(dir);
    return threads;
}

int idle(double seconds) {
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "pulse_bench: BASS_Init failed (error %d)\n", BASS_ErrorGetCode());
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past start-up
    const auto before = threadSwitches();
    const double cpuStart = processCpuSeconds();
    const auto wallStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = sinceMs(wallStart, Clock::now()) / 1000.0;
    const auto after = threadSwitches();
    BASS_Free();
    const double share = 100.0 * cpu / wall;
    std::printf("idle with the library initialised on the default output: %.3f%% of one core over %.0f s "
                "(goal <= 0.05%%)\n",
                share, wall);
    for (const auto& [tid, t] : after) {
        long was = 0;
        for (const auto& [oldTid, old] : before)
            if (oldTid == tid)
                was = old.switches;
        std::printf("  thread %-16s %7.1f wake-ups/s\n", t.name.c_str(), double(t.switches - was) / wall);
    }
    return share <= 0.05 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "latency") == 0) {
        int periodFrames = 1024;
        if (argc == 5 && std::strcmp(argv[3], "--period-frames") == 0)
            periodFrames = std::max(1, std::atoi(argv[4]));
        return latency(argv[2], periodFrames);
    }
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0)
        return idle(std::atof(argv[2]));
    std::fprintf(stderr, "usage: %s latency TONE_FILE [--period-frames N] | idle SECONDS\n", argv[0]);
    return 2;
}
