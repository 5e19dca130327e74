/*
 * Runs a thread that pulls frames from the source at real-time pace and throws them away, so
 * playback keeps time with no device. The thread wakes every 100 ms and pulls as many frames as
 * the elapsed time allows. It reports everything pulled as heard at once. Flush and each pass take
 * the same mutex, so the frame count handed to a flush's work is never mid-pass.
 */
#include "Output.h"
#include "ThreadName.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class NoSoundOutput final : public Output {
public:
    // A pass pulls about 100 ms of frames, plus one frame; at 44100 Hz that is 44100 * 100 / 1000
    // + 1 = 4411. Nothing is held unheard, so heldFrames is 0.
    explicit NoSoundOutput(int rate) : format_{rate, 2, rate * PassMilliseconds / 1000 + 1, 0} {}
    ~NoSoundOutput() override { Stop(); }

    bool Start(OutputSource& source) override {
        running_ = true;
        // The thread keeps a reference to source, so source must outlive Stop.
        thread_ = std::thread([this, &source] { Run(source); });
        return true;
    }

    void Stop() override {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

    OutputFormat Format() const override { return format_; }

    // Nothing is held beyond what was pulled, so keep is pulled_ and no frame is dropped. The lock
    // keeps a pass from pulling while work runs.
    void Flush(FlushWork& work) override {
        std::lock_guard lock(reader_);
        work.Run(pulled_);
    }
    void Wake() override {}
    void Idle() override {}
    bool Lost() const override { return false; }

private:
    static constexpr int PassMilliseconds = 100;

    // Pulls as many frames as real time has let pass, every 100 ms: less than what the ring
    // holds, and few enough wake-ups to cost next to nothing.
    void Run(OutputSource& source) {
        NameThisThread("gip-nosound");
        constexpr int SliceFrames = 4096;
        std::vector<float> scratch(size_t(SliceFrames) * size_t(format_.channels));
        const auto start = std::chrono::steady_clock::now();
        int64_t due = 0;
        int64_t passed = 0;
        while (running_) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // The frame count real time allows since start: at 48000 Hz after 250 ms, 250000 *
            // 48000 / 1000000 = 12000.
            due = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * format_.rate /
                  1000000;
            {
                std::lock_guard lock(reader_);
                while (passed < due && running_) {
                    const int frames = int(std::min<int64_t>(SliceFrames, due - passed));
                    // passed advances by the whole slice even when Render returns fewer frames, so
                    // time spent dry is not made up later. pulled_ counts only the frames actually
                    // copied.
                    pulled_ += uint64_t(source.Render(scratch.data(), frames));
                    passed += frames;
                }
                // Every pulled frame counts as heard at once, since no device delays it.
                source.Heard(pulled_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(PassMilliseconds));
        }
    }

    OutputFormat format_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex reader_;   // the reader side: its thread's passes, and Flush
    uint64_t pulled_ = 0; // reader_
};

} // namespace

std::unique_ptr<Output> OpenNoSoundOutput(int rate) {
    return std::make_unique<NoSoundOutput>(rate);
}
