#include "Output.h"

#include <SDL.h>
#include <atomic>
#include <vector>

namespace {

class SdlOutput final : public Output {
public:
    ~SdlOutput() override {
        Stop();
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(const std::string& deviceName, int rate) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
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
        format_ = {have.freq, have.channels};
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
        // Waits for a callback that is running to finish.
        SDL_LockAudioDevice(device_);
        source_.store(nullptr);
        SDL_UnlockAudioDevice(device_);
    }

    OutputFormat Format() const override { return format_; }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlOutput*>(user);
        const int frames = bytes / int(sizeof(float)) / self->channels_.load(std::memory_order_relaxed);
        if (OutputSource* source = self->source_.load(std::memory_order_acquire))
            source->Render(reinterpret_cast<float*>(stream), frames);
        else
            SDL_memset(stream, 0, size_t(bytes));
    }

    SDL_AudioDeviceID device_ = 0;
    OutputFormat format_;
    // Read by SDL's audio thread, whose own locks the sanitizers cannot see.
    std::atomic<int> channels_{2};
    std::atomic<OutputSource*> source_{nullptr};
};

} // namespace

std::unique_ptr<Output> OpenSdlOutput(const std::string& deviceName, int rate) {
    auto output = std::make_unique<SdlOutput>();
    if (!output->Open(deviceName, rate))
        return nullptr;
    return output;
}
