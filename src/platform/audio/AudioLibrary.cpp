#include "AudioLibrary.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t Odd = 1;

// Marks one iteration of a thread the API may have to wait for.
class Iteration {
public:
    explicit Iteration(std::atomic<uint64_t>& sequence) : sequence_(sequence) { sequence_.fetch_add(1); }
    ~Iteration() { sequence_.fetch_add(1); }
    Iteration(const Iteration&) = delete;
    Iteration& operator=(const Iteration&) = delete;

private:
    std::atomic<uint64_t>& sequence_;
};

void waitWhileIn(const std::atomic<uint64_t>& sequence) {
    const uint64_t seen = sequence.load();
    if ((seen & Odd) == 0)
        return;
    while (sequence.load() == seen)
        std::this_thread::yield();
}

// A mono song sounds at full level on both sides, as it would from a mono speaker, not at
// the -3 dB the resampler gives a centre channel by default.
bool FullLevelMono(SwrContext* resampler, int inChannels, int outChannels) {
    if (inChannels != 1 || outChannels < 2)
        return true;
    std::vector<double> matrix(size_t(outChannels), 0.0);
    matrix[0] = matrix[1] = 1.0;
    return swr_set_matrix(resampler, matrix.data(), 1) == 0;
}

int16_t toSample16(float value) {
    return int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

std::atomic<uint32_t> g_outputVolume{0xFFFFFFFFu};

namespace {
// Counts on across frees and inits, so a handle of a freed instance never names a stream of
// the next one.
std::atomic<uint32_t> g_nextGeneration{1};
} // namespace

AudioLibrary::Stream::~Stream() {
    swr_free(&resampler);
}

AudioLibrary::AudioLibrary(std::unique_ptr<Output> output, OutputFormat format)
    : output_(std::move(output)), format_(output_ ? output_->Format() : format) {
    for (Block& block : ring_)
        block.samples.resize(size_t(BlockFrames) * size_t(format_.channels));
    mix_.resize(size_t(BlockFrames) * size_t(format_.channels));
}

AudioLibrary::~AudioLibrary() {
    running_ = false;
    if (output_)
        output_->Stop();
    space_.release();
    if (mixer_.joinable())
        mixer_.join();
    endsHeard_.release();
    if (syncer_.joinable())
        syncer_.join();
    for (auto& slot : slots_)
        delete slot.exchange(nullptr);
}

bool AudioLibrary::IsSyncThread() const {
    return syncer_.get_id() == std::this_thread::get_id();
}

bool AudioLibrary::Start() {
    running_ = true;
    syncer_ = std::thread([this] { SyncLoop(); });
    if (!output_)
        return true;
    mixer_ = std::thread([this] { MixerLoop(); });
    return output_->Start(*this);
}

AudioLibrary::Stream* AudioLibrary::Find(DWORD handle, int& error) const {
    Stream* stream = handle ? slots_[handle % MaxStreams].load() : nullptr;
    if (!stream || stream->handle != handle) {
        error = BASS_ERROR_HANDLE;
        return nullptr;
    }
    error = BASS_OK;
    return stream;
}

void AudioLibrary::WaitForMixerAndOutput() const {
    waitWhileIn(mixerSequence_);
    waitWhileIn(outputSequence_);
}

HSTREAM AudioLibrary::CreateStream(const std::string& utf8Path, Decoder::Container container, int track,
                                   int& error) {
    auto decoder = Decoder::Open(utf8Path, container, track, error);
    if (!decoder)
        return 0;

    auto stream = std::make_unique<Stream>();
    stream->rate = decoder->Rate();
    stream->channels = decoder->Channels();
    stream->lengthFrames = decoder->LengthFrames();
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, stream->channels);
    av_channel_layout_default(&out, format_.channels);
    if (swr_alloc_set_opts2(&stream->resampler, &out, AV_SAMPLE_FMT_FLT, format_.rate, &in, AV_SAMPLE_FMT_FLT,
                            stream->rate, 0, nullptr) < 0 ||
        !FullLevelMono(stream->resampler, stream->channels, format_.channels) ||
        swr_init(stream->resampler) < 0) {
        error = BASS_ERROR_FORMAT;
        return 0;
    }
    stream->passthrough = stream->rate == format_.rate && stream->channels == format_.channels;
    stream->decoded.resize(size_t(ChunkFrames) * size_t(stream->channels));
    stream->resampledCapacity =
        int(av_rescale_rnd(ChunkFrames + 256, format_.rate, stream->rate, AV_ROUND_UP)) + 256;
    stream->resampled.resize(size_t(stream->resampledCapacity) * size_t(format_.channels));
    stream->decoder = std::move(decoder);

    std::lock_guard lock(apiMutex_);
    const uint32_t generation = g_nextGeneration.fetch_add(1);
    for (int i = 0; i < MaxStreams; ++i) {
        const int slot = int((generation + uint32_t(i)) % MaxStreams);
        if (slots_[size_t(slot)].load())
            continue;
        stream->handle = (std::max<uint32_t>(generation & 0xFFFFFF, 1) << 8) | uint32_t(slot);
        const HSTREAM handle = stream->handle;
        slots_[size_t(slot)].store(stream.release());
        error = BASS_OK;
        return handle;
    }
    error = BASS_ERROR_MEM;
    return 0;
}

bool AudioLibrary::FreeStream(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    slots_[handle % MaxStreams].store(nullptr);
    WaitForMixerAndOutput();
    delete stream;
    return true;
}

bool AudioLibrary::Play(DWORD handle, bool restart, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    if (restart || stream->atEnd.load()) {
        stream->seekTarget.store(0);
        stream->heardFrame.store(0);
        stream->atEnd.store(false);
        stream->epoch.fetch_add(1);
    }
    stream->state.store(Playing);
    return true;
}

bool AudioLibrary::Pause(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    int expected = Playing;
    if (stream->state.compare_exchange_strong(expected, Paused))
        return true;
    error = expected == Paused ? BASS_ERROR_ALREADY : BASS_ERROR_NOPLAY;
    return false;
}

bool AudioLibrary::Stop(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    stream->state.store(Stopped);
    stream->epoch.fetch_add(1);
    stream->endHeard.store(false);
    return true;
}

DWORD AudioLibrary::IsActive(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return BASS_ACTIVE_STOPPED;
    switch (stream->state.load()) {
    case Playing:
        return BASS_ACTIVE_PLAYING;
    case Paused:
        return BASS_ACTIVE_PAUSED;
    default:
        return BASS_ACTIVE_STOPPED;
    }
}

bool AudioLibrary::GetInfo(DWORD handle, BASS_CHANNELINFO& info, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    info = {DWORD(stream->rate), DWORD(stream->channels)};
    return true;
}

int64_t AudioLibrary::LengthBytes(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    if (stream->lengthFrames < 0) {
        error = BASS_ERROR_NOTAVAIL;
        return -1;
    }
    return stream->lengthFrames * stream->channels * 2;
}

int64_t AudioLibrary::FramePosition(const Stream& stream) const {
    const int64_t pending = stream.seekTarget.load();
    return pending >= 0 ? pending : stream.heardFrame.load();
}

int64_t AudioLibrary::PositionBytes(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    return FramePosition(*stream) * stream->channels * 2;
}

bool AudioLibrary::SetPositionBytes(DWORD handle, int64_t bytes, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    const int64_t frame = bytes / (int64_t(stream->channels) * 2); // an unaligned position rounds down
    if (bytes < 0 || (stream->lengthFrames >= 0 && frame > stream->lengthFrames)) {
        error = BASS_ERROR_POSITION;
        return false;
    }
    stream->seekTarget.store(frame);
    stream->heardFrame.store(frame);
    stream->atEnd.store(false);
    stream->endHeard.store(false);
    stream->epoch.fetch_add(1);
    return true;
}

double AudioLibrary::BytesToSeconds(DWORD handle, int64_t bytes, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    return double(bytes) / (double(stream->channels) * 2.0) / double(stream->rate);
}

int64_t AudioLibrary::SecondsToBytes(DWORD handle, double seconds, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    return int64_t(std::floor(seconds * stream->rate)) * stream->channels * 2;
}

HSYNC AudioLibrary::SetSync(DWORD handle, DWORD type, SYNCPROC proc, void* user, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return 0;
    if ((type & 0xFFFF) != BASS_SYNC_END || !proc) {
        error = BASS_ERROR_ILLTYPE;
        return 0;
    }
    const HSYNC sync = nextSubHandle_++;
    stream->syncs.push_back({sync, proc, user, (type & BASS_SYNC_ONETIME) != 0});
    return sync;
}

bool AudioLibrary::RemoveSync(DWORD handle, HSYNC sync, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    const auto gone = std::erase_if(stream->syncs, [sync](const Sync& s) { return s.handle == sync; });
    if (gone == 0)
        error = BASS_ERROR_HANDLE;
    return gone != 0;
}

void AudioLibrary::PublishDspChain(Stream& stream, const DspChain& chain) {
    const int next = 1 - stream.activeChain.load();
    stream.chains[next] = chain;
    stream.activeChain.store(next);
    // After this the mixer no longer reads the old chain, nor calls a DSP that was removed.
    waitWhileIn(mixerSequence_);
}

HDSP AudioLibrary::SetDsp(DWORD handle, DSPPROC proc, void* user, int priority, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return 0;
    DspChain chain = stream->chains[size_t(stream->activeChain.load())];
    if (!proc || chain.count == MaxDsps) {
        error = proc ? BASS_ERROR_MEM : BASS_ERROR_ILLPARAM;
        return 0;
    }
    const HDSP dsp = nextSubHandle_++;
    // Higher priorities run first; among equals the newer one runs first.
    int at = 0;
    while (at < chain.count && chain.entries[size_t(at)].priority > priority)
        ++at;
    for (int i = chain.count; i > at; --i)
        chain.entries[size_t(i)] = chain.entries[size_t(i - 1)];
    chain.entries[size_t(at)] = {dsp, proc, user, priority};
    ++chain.count;
    PublishDspChain(*stream, chain);
    return dsp;
}

bool AudioLibrary::RemoveDsp(DWORD handle, HDSP dsp, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    DspChain chain = stream->chains[size_t(stream->activeChain.load())];
    const auto end = std::remove_if(chain.entries.begin(), chain.entries.begin() + chain.count,
                                    [dsp](const Dsp& d) { return d.handle == dsp; });
    const int count = int(end - chain.entries.begin());
    if (count == chain.count) {
        error = BASS_ERROR_HANDLE;
        return false;
    }
    chain.count = count;
    PublishDspChain(*stream, chain);
    return true;
}

DWORD AudioLibrary::GetData(DWORD handle, void* buffer, DWORD length, int& error) {
    std::lock_guard lock(apiMutex_);
    if (!Find(handle, error))
        return DWORD(-1);
    if (!buffer) {
        error = BASS_ERROR_ILLPARAM;
        return DWORD(-1);
    }
    const auto frameAt = [this](uint64_t end, int back, int channel) {
        const uint64_t index = (end + uint64_t(HistoryFrames) - uint64_t(back)) % uint64_t(HistoryFrames);
        return history_[size_t(index) * 2 + size_t(channel)].load(std::memory_order_relaxed);
    };
    const uint64_t end = historyWritten_.load(std::memory_order_acquire);
    if (length == BASS_DATA_FFT1024) {
        float mono[Spectrum::Size];
        for (int i = 0; i < Spectrum::Size; ++i)
            mono[i] = 0.5f * (frameAt(end, Spectrum::Size - i, 0) + frameAt(end, Spectrum::Size - i, 1));
        spectrum_.Compute(mono, static_cast<float*>(buffer));
        return Spectrum::Bins * sizeof(float);
    }
    const int frames = std::min<int>(int(length / 4), HistoryFrames);
    auto* out = static_cast<int16_t*>(buffer);
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = toSample16(frameAt(end, frames - i, 0));
        out[2 * i + 1] = toSample16(frameAt(end, frames - i, 1));
    }
    return DWORD(frames) * 4;
}

void AudioLibrary::ApplySeek(Stream& stream) {
    const int64_t target = stream.seekTarget.exchange(-1);
    if (target < 0)
        return;
    stream.decoder->Seek(target);
    swr_init(stream.resampler); // drops what the resampler still held
    stream.resampledAvailable = 0;
    stream.resampledOffset = 0;
    stream.fedFrames = target;
    stream.drained = false;
    stream.endReported = false;
}

void AudioLibrary::RunDsps(Stream& stream, float* samples, int frames) {
    if (frames <= 0)
        return;
    const DspChain& chain = stream.chains[size_t(stream.activeChain.load())];
    const DWORD bytes = DWORD(frames) * DWORD(stream.channels) * sizeof(float);
    for (int i = 0; i < chain.count; ++i) {
        const Dsp& dsp = chain.entries[size_t(i)];
        dsp.proc(dsp.handle, stream.handle, samples, bytes, dsp.user);
    }
}

int AudioLibrary::MixStream(Stream& stream, float* mix, int frames) {
    const int channels = format_.channels;
    int done = 0;
    while (done < frames) {
        if (stream.resampledAvailable > 0) {
            const int n = std::min(frames - done, stream.resampledAvailable);
            const float* from = stream.resampled.data() + size_t(stream.resampledOffset) * size_t(channels);
            float* to = mix + size_t(done) * size_t(channels);
            for (int i = 0; i < n * channels; ++i)
                to[i] += from[i];
            done += n;
            stream.resampledOffset += n;
            stream.resampledAvailable -= n;
            continue;
        }
        if (stream.drained)
            break;
        if (stream.passthrough) {
            // The stream's rate and channels are the output's: its frames go to the mix as they are.
            const int got = stream.decoder->Read(stream.resampled.data(), ChunkFrames);
            RunDsps(stream, stream.resampled.data(), got);
            stream.fedFrames += got;
            stream.drained = got == 0;
            stream.resampledOffset = 0;
            stream.resampledAvailable = got;
            continue;
        }
        auto* out = reinterpret_cast<uint8_t*>(stream.resampled.data());
        int produced = 0;
        const int got = stream.decoder->Read(stream.decoded.data(), ChunkFrames);
        if (got > 0) {
            RunDsps(stream, stream.decoded.data(), got);
            const auto* in = reinterpret_cast<const uint8_t*>(stream.decoded.data());
            produced = swr_convert(stream.resampler, &out, stream.resampledCapacity, &in, got);
            stream.fedFrames += got;
        } else {
            produced = swr_convert(stream.resampler, &out, stream.resampledCapacity, nullptr, 0);
            if (produced <= 0)
                stream.drained = true;
        }
        stream.resampledOffset = 0;
        stream.resampledAvailable = std::max(0, produced);
    }
    return done;
}

void AudioLibrary::MixBlock(Block& block) {
    Iteration iteration(mixerSequence_);
    std::fill(mix_.begin(), mix_.end(), 0.0f);
    block.tagCount = 0;
    for (auto& slot : slots_) {
        Stream* stream = slot.load();
        if (!stream)
            continue;
        const uint32_t epoch = stream->epoch.load();
        ApplySeek(*stream);
        if (stream->state.load() != Playing || stream->endReported)
            continue;
        MixStream(*stream, mix_.data(), BlockFrames);
        if (block.tagCount == MaxTags)
            continue;
        const bool end = stream->drained && stream->resampledAvailable == 0;
        int64_t position = stream->fedFrames;
        if (!end) {
            const int64_t held = stream->passthrough ? 0 : swr_get_delay(stream->resampler, stream->rate);
            const int64_t buffered = held + int64_t(stream->resampledAvailable) * stream->rate / format_.rate;
            position = std::max<int64_t>(0, position - buffered);
        }
        block.tags[size_t(block.tagCount++)] = {stream->handle, epoch, position, end};
        stream->endReported = end;
    }
    std::copy(mix_.begin(), mix_.end(), block.samples.begin());
}

void AudioLibrary::MixerLoop() {
    while (running_) {
        // An untimed wait: the library's timed one polls, which costs more than the mixing.
        space_.acquire();
        // Fill every free block at one wake-up: outputs drain the ring in bursts.
        do {
            if (!running_)
                return;
            const uint64_t index = written_.load(std::memory_order_relaxed);
            MixBlock(ring_[size_t(index % RingBlocks)]);
            written_.store(index + 1, std::memory_order_release);
        } while (space_.try_acquire());
    }
}

void AudioLibrary::FinishBlock(const Block& block) {
    for (int i = 0; i < block.tagCount; ++i) {
        const Tag& tag = block.tags[size_t(i)];
        Stream* stream = slots_[tag.handle % MaxStreams].load();
        if (!stream || stream->handle != tag.handle || stream->epoch.load() != tag.epoch)
            continue;
        stream->heardFrame.store(tag.positionAfter);
        if (!tag.end)
            continue;
        stream->atEnd.store(true);
        int playing = Playing;
        stream->state.compare_exchange_strong(playing, Stopped);
        stream->endEpoch.store(tag.epoch);
        stream->endHeard.store(true);
        endsHeard_.release();
    }
}

void AudioLibrary::Render(float* out, int frames) {
    Iteration iteration(outputSequence_);
    const int channels = format_.channels;
    const uint32_t volume = g_outputVolume.load(std::memory_order_relaxed);
    const float left = float(volume & 0xFFFF) / 65535.0f;
    const float right = float(volume >> 16) / 65535.0f;
    // Channels past the first two (surround outputs) take the mean of both.
    std::array<float, MaxOutputChannels> gain;
    gain.fill(0.5f * (left + right));
    gain[0] = left;
    gain[1] = right;
    int done = 0;
    std::ptrdiff_t freed = 0;
    while (done < frames) {
        const uint64_t index = read_.load(std::memory_order_relaxed);
        if (index == written_.load(std::memory_order_acquire)) {
            std::fill(out + size_t(done) * size_t(channels), out + size_t(frames) * size_t(channels), 0.0f);
            break; // ran dry: silence
        }
        const Block& block = ring_[size_t(index % RingBlocks)];
        const int n = std::min(frames - done, BlockFrames - readOffset_);
        const float* from = block.samples.data() + size_t(readOffset_) * size_t(channels);
        float* to = out + size_t(done) * size_t(channels);
        for (int i = 0; i < n * channels; i += channels)
            for (int c = 0; c < channels; ++c)
                to[i + c] = from[i + c] * gain[size_t(c)];
        // Only the last HistoryFrames frames of a call can still be asked for.
        const int kept = std::clamp(done + n - (frames - HistoryFrames), 0, n);
        uint64_t heard = historyWritten_.load(std::memory_order_relaxed) + uint64_t(n - kept);
        for (int f = n - kept; f < n; ++f) {
            const float l = from[f * channels];
            const float r = channels > 1 ? from[f * channels + 1] : l;
            const size_t at = size_t(heard++ % HistoryFrames) * 2;
            history_[at].store(l, std::memory_order_relaxed);
            history_[at + 1].store(r, std::memory_order_relaxed);
        }
        historyWritten_.store(heard, std::memory_order_release);
        done += n;
        readOffset_ += n;
        if (readOffset_ == BlockFrames) {
            FinishBlock(block);
            readOffset_ = 0;
            read_.store(index + 1, std::memory_order_release);
            ++freed;
        }
    }
    // One wake-up of the mixer for all the blocks this call emptied.
    if (freed > 0)
        space_.release(freed);
}

void AudioLibrary::RenderManual(float* out, int frames) {
    const int channels = format_.channels;
    int done = 0;
    while (done < frames) {
        if (read_.load() == written_.load() && space_.try_acquire()) {
            const uint64_t index = written_.load();
            MixBlock(ring_[size_t(index % RingBlocks)]);
            written_.store(index + 1);
        }
        const int n = std::min(frames - done, BlockFrames - readOffset_);
        Render(out + size_t(done) * size_t(channels), n);
        done += n;
    }
}

void AudioLibrary::SyncLoop() {
    while (true) {
        endsHeard_.acquire();
        if (!running_)
            return;
        std::lock_guard lock(apiMutex_);
        for (auto& slot : slots_) {
            Stream* stream = slot.load();
            if (!stream || !stream->endHeard.exchange(false) ||
                stream->endEpoch.load() != stream->epoch.load())
                continue;
            const DWORD handle = stream->handle;
            const std::vector<Sync> syncs = stream->syncs;
            std::erase_if(stream->syncs, [](const Sync& s) { return s.oneTime; });
            for (const Sync& sync : syncs) {
                sync.proc(sync.handle, handle, 0, sync.user);
                int error = BASS_OK;
                if (!Find(handle, error))
                    break; // the procedure freed its stream
            }
        }
    }
}
