// The output through SDL2, where no sound server answers. SDL's callback pulls one period at a
// time; what SDL holds beyond it cannot be flushed, so it counts as heard once pulled.

#include "Output.h"

#include <SDL.h>
#include <atomic>
#include <mutex>

namespace {

class SdlOutput final : public Output {
public:
    ~SdlOutput() override {
        Stop();
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        if (initialised_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(const std::string& deviceName, int rate) {
        // SDL's audio brings its event subsystem along, whose signal handlers would swallow SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!initialised_)
            return false;
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // The rate and channel count the device prefers are honoured; SDL converts the sample format.
        device_ = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device_ == 0)
            return false;
        // What SDL holds beyond the callback's buffer cannot be flushed: it counts as heard.
        format_ = {have.freq, have.channels, int(have.samples), 0};
        channels_.store(have.channels);
        return true;
    }

    bool Start(OutputSource& source) override {
        source_.store(&source);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Stop() override {
        if (device_ == 0 || !source_.load())
            return;
        SDL_PauseAudioDevice(device_, 1);
        source_.store(nullptr);
        // Waits for a callback that is running to finish; later ones find no source.
        std::lock_guard lock(reader_);
    }

    OutputFormat Format() const override { return format_; }

    void Flush(FlushWork& work) override {
        std::lock_guard lock(reader_);
        work.Run(pulled_);
    }

    // SDL's thread keeps running while paused, so pausing would save nothing.
    void Wake() override {}
    void Idle() override {}

    bool Lost() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlOutput*>(user);
        const int channels = self->channels_.load(std::memory_order_relaxed);
        const int frames = bytes / int(sizeof(float)) / channels;
        // The reader side is the mixer's while it flushes: this one period is silent then,
        // rather than waiting for it.
        std::unique_lock reader(self->reader_, std::try_to_lock);
        OutputSource* source = reader.owns_lock() ? self->source_.load(std::memory_order_acquire) : nullptr;
        // SDL keeps calling a device that went away: nothing it is given is heard.
        if (SDL_GetAudioDeviceStatus(self->device_) == SDL_AUDIO_STOPPED)
            source = nullptr;
        int got = 0;
        if (source)
            got = source->Render(reinterpret_cast<float*>(stream), frames);
        // Ran dry: silence.
        SDL_memset(stream + size_t(got) * size_t(channels) * sizeof(float), 0,
                   size_t(frames - got) * size_t(channels) * sizeof(float));
        if (!source)
            return;
        self->pulled_ += uint64_t(got);
        source->Heard(self->pulled_);
    }

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    OutputFormat format_;
    // Read by SDL's audio thread, whose own locks the sanitizers cannot see.
    std::atomic<int> channels_{2};
    std::atomic<OutputSource*> source_{nullptr};
    std::mutex reader_;   // the reader side: the callback, or Flush
    uint64_t pulled_ = 0; // reader_
};

} // namespace

std::unique_ptr<Output> OpenSdlOutput(const std::string& deviceName, int rate) {
    auto output = std::make_unique<SdlOutput>();
    if (!output->Open(deviceName, rate))
        return nullptr;
    return output;
}
