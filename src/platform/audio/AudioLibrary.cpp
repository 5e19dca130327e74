/*
 * Plays many decoded streams through one output behind a BASS-style handle API. API calls,
 * serialised by apiMutex_, change a stream's state, epoch and seek target under control_ and then
 * ask for a requeue. The mixer (MixerLoop and Service, or RenderManual when there is no output)
 * drops stale queued audio, applies seeks and fills the block ring up to highWater_, tagging each
 * block with the frame range and epoch of every stream in it. The output pulls samples with Render
 * and reports progress with Heard, which writes each stream's heard word and flags ends; the sync
 * thread then calls the END syncs. Freed streams are deleted by the mixer only after any reader
 * pass that might still see them.
 */
#include "AudioLibrary.h"
#include "ThreadName.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The heard word of a stream: end flag, epoch, frame.
constexpr int FrameBits = 44;
// Layout of the heard word: frame in bits 0 to 43, epoch in bits 44 to 62, end flag in bit 63.
constexpr uint64_t FrameMask = (uint64_t(1) << FrameBits) - 1;
constexpr uint64_t EpochMask = (uint64_t(1) << 19) - 1;
constexpr uint64_t EndBit = uint64_t(1) << 63;

// The epoch keeps only its low 19 bits, so every comparison against a full epoch masks it with
// EpochMask first. For example, epoch 3, frame 1000 and end give EndBit | (3 << 44) | 1000.
uint64_t packHeard(uint32_t epoch, int64_t frame, bool end) {
    return (end ? EndBit : 0) | ((uint64_t(epoch) & EpochMask) << FrameBits) | (uint64_t(frame) & FrameMask);
}
uint32_t heardEpoch(uint64_t word) {
    return uint32_t((word >> FrameBits) & EpochMask);
}
int64_t heardFrame(uint64_t word) {
    return int64_t(word & FrameMask);
}
bool heardEnd(uint64_t word) {
    return (word & EndBit) != 0;
}

// The steady clock never goes back, so the elapsed time GetData adds to the last heard frame is
// never thrown off by a change of the wall clock.
int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks one pass of the reader side, which a retiring mixer waits out.
class ReaderPass {
public:
    // Each pass adds one on entry and one on exit, so the count is odd while a pass is inside and
    // even between passes.
    explicit ReaderPass(std::atomic<uint64_t>& pass) : pass_(pass) { pass_.fetch_add(1); }
    ~ReaderPass() { pass_.fetch_add(1); }
    ReaderPass(const ReaderPass&) = delete;
    ReaderPass& operator=(const ReaderPass&) = delete;

private:
    std::atomic<uint64_t>& pass_;
};

// Clamps to [-1, 1] and rounds to nearest: 0.5 gives lround(16383.5) = 16384, and -1 gives -32767,
// never -32768.
int16_t toSample16(float value) {
    return int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// Counts on across frees and inits, so a handle of a freed instance never names a stream,
// sync or DSP of the next one.
std::atomic<uint32_t> g_nextGeneration{1};
// Syncs and DSPs draw from this one counter, so an HSYNC and an HDSP handed out by it never share
// a value.
std::atomic<uint32_t> g_nextSubHandle{1};

} // namespace

// Starts at 65528 a side, the loudest step of a volume control in eight steps of 65535 div 8:
// a control that snaps the volume to its steps then finds nothing to write at start, and a
// write re-mixes what is queued, which a song just starting on a busy machine can hear.
std::atomic<uint32_t> g_outputVolume{0xFFF8FFF8u};

namespace {
// Rounds up: with blocks of 512 frames, 1000 frames take (1000 + 511) / 512 = 2 blocks, and 0
// frames take 0.
int blocksFor(int frames) {
    return (frames + AudioLibrary::BlockFrames - 1) / AudioLibrary::BlockFrames;
}
} // namespace

// The output's own format wins over the one passed in. History only needs the frames GetData can
// ask for plus what the device holds unheard. The low-water mark is never under one pull's worth
// of blocks plus one, so a single pull never empties a ring that was refilled at that mark.
AudioLibrary::AudioLibrary(std::unique_ptr<Output> output, OutputFormat format)
    : output_(std::move(output)), format_(output_ ? output_->Format() : format),
      historyKept_(std::min(HistoryFrames, DataFrames + format_.heldFrames)),
      lowWater_(std::max(LowWater, blocksFor(format_.pullFrames) + 1)), highWater_(lowWater_ + TopUp),
      // Room for the mix ahead, what the device holds unheard, and a block being pulled.
      ring_(highWater_ + blocksFor(format_.heldFrames) + 2, BlockFrames, format_.channels, MaxStreams) {
    // Reserved so that collecting up to MaxStreams entries in MixOne, ApplyRequeue and FreeStream
    // does not allocate.
    snapshot_.reserve(MaxStreams);
    rewinds_.reserve(MaxStreams);
    retired_.reserve(MaxStreams);
}

// running_ goes false first, so both loops end when woken. The output stops before the mixer is
// joined, WakeMixer breaks the mixer's wait, and the extra semaphore release wakes SyncLoop, which
// returns on seeing running_ false. Streams are deleted only after both threads are gone.
AudioLibrary::~AudioLibrary() {
    running_ = false;
    if (output_)
        output_->Stop();
    WakeMixer();
    if (mixer_.joinable())
        mixer_.join();
    endsHeard_.release();
    if (syncer_.joinable())
        syncer_.join();
    for (Stream* stream : retired_)
        delete stream;
    for (auto& slot : slots_)
        delete slot.exchange(nullptr);
}

// True on the thread where SyncLoop calls the SYNCPROC procedures.
bool AudioLibrary::IsSyncThread() const {
    return syncer_.get_id() == std::this_thread::get_id();
}

// The sync thread runs in both modes. Without an output no mixer thread is started: RenderManual
// does the mixing on its caller's thread. The result is then the output's own Start.
bool AudioLibrary::Start() {
    running_ = true;
    syncer_ = std::thread([this] { SyncLoop(); });
    if (!output_)
        return true;
    mixer_ = std::thread([this] { MixerLoop(); });
    return output_->Start(*this);
}

// The slot must hold a stream carrying this exact handle, so a stale handle whose slot now holds a
// newer stream finds nothing. Handle 0 never finds a stream.
AudioLibrary::Stream* AudioLibrary::Lookup(DWORD handle) const {
    Stream* stream = handle ? slots_[handle % MaxStreams].load() : nullptr;
    return stream && stream->handle == handle ? stream : nullptr;
}

AudioLibrary::Stream* AudioLibrary::Find(DWORD handle, int& error) const {
    Stream* stream = Lookup(handle);
    error = stream ? BASS_OK : BASS_ERROR_HANDLE;
    return stream;
}

bool AudioLibrary::OutputLost(int& error) const {
    if (!IsOutputLost())
        return false;
    error = BASS_ERROR_START;
    return true;
}

// MixerLoop reads the counter before Service and waits on that value, so a wake that lands between
// the two still ends the wait.
void AudioLibrary::WakeMixer() {
    wakeups_.fetch_add(1);
    wakeups_.notify_one();
}

// redecode makes ApplyRequeue plan a Seek instead of a Rewind, so the remixed audio is decoded
// anew.
void AudioLibrary::Requeue(bool redecode) {
    if (redecode)
        redecode_.store(true);
    requeue_.store(true);
    WakeMixer();
}

// The decoder and pipeline are built before the lock is taken. The slot search starts at
// generation mod MaxStreams. The handle keeps the slot in its low 8 bits and the generation in the
// bits above, forced to at least 1, so it is never 0. For example, generation 5 placed in slot 5
// gives (5 << 8) | 5 = 1285. With every slot taken, the stream and its pipeline are destroyed with
// the unique_ptr, and the result is BASS_ERROR_MEM.
HSTREAM AudioLibrary::CreateStream(const std::string& path, Decoder::Container container, int track,
                                   bool plain, int& error) {
    auto decoder = Decoder::Open(path, container, track, error);
    if (!decoder)
        return 0;
    auto pipeline = StreamPipeline::Create(std::move(decoder), format_, error);
    if (!pipeline)
        return 0;
    auto stream = std::make_unique<Stream>();
    stream->rate = pipeline->Rate();
    stream->channels = pipeline->Channels();
    stream->lengthFrames = pipeline->LengthFrames();
    stream->plain = plain;
    stream->pipeline = std::move(pipeline);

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

// The slot is cleared and the stream retired under control_, so MixOne never snapshots it again.
// The mixer deletes it in RetireStreams, and the requeue drops the queued audio that still names
// it.
bool AudioLibrary::FreeStream(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    {
        std::lock_guard control(control_);
        slots_[handle % MaxStreams].store(nullptr);
        retired_.push_back(stream);
    }
    Requeue();
    return true;
}

// A restart, or a stream whose end was heard, starts over at frame 0 in a new epoch. A stream that
// is already playing returns true without a requeue. A paused or stopped stream resumes from where
// it rests. When the output is lost, the result is BASS_ERROR_START and nothing changes.
bool AudioLibrary::Play(DWORD handle, bool restart, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream || OutputLost(error))
        return false;
    {
        std::lock_guard control(control_);
        if (restart || heardEnd(stream->heard.load())) {
            ++stream->epoch;
            stream->seekTarget = 0;
            stream->rewind = false;
            stream->heard.store(packHeard(stream->epoch, 0, false));
        } else if (stream->state.load() == Playing) {
            return true;
        }
        stream->state.store(Playing);
    }
    Requeue();
    return true;
}

// Only a playing stream can pause: a paused one gives BASS_ERROR_ALREADY, and a stopped one gives
// BASS_ERROR_NOPLAY.
bool AudioLibrary::Pause(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    {
        std::lock_guard control(control_);
        const int state = stream->state.load();
        if (state != Playing) {
            error = state == Paused ? BASS_ERROR_ALREADY : BASS_ERROR_NOPLAY;
            return false;
        }
        stream->state.store(Paused);
        // What is queued of it goes stale, its end too: a paused stream never ends.
        ++stream->epoch;
        const uint64_t heard = stream->heard.load();
        stream->heard.store(packHeard(stream->epoch, heardFrame(heard), false));
    }
    Requeue();
    return true;
}

// The end flag survives the new epoch, but endPending is cleared, so SyncLoop calls no END sync
// for an end heard before the stop. Stop always succeeds for a stream that is found.
bool AudioLibrary::Stop(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    {
        std::lock_guard control(control_);
        stream->state.store(Stopped);
        ++stream->epoch;
        const uint64_t heard = stream->heard.load();
        stream->heard.store(packHeard(stream->epoch, heardFrame(heard), heardEnd(heard)));
    }
    stream->endPending.store(false);
    Requeue();
    return true;
}

// An unknown handle gives BASS_ACTIVE_STOPPED with error set to BASS_ERROR_HANDLE.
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

// Bytes count 16-bit samples: 44100 stereo frames give 44100 * 2 * 2 = 176400 bytes. A length
// below zero means the decoder knows none.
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

// The position is taken from the heard word, which is what the listener has reached, not from how
// far the decoder has read.
int64_t AudioLibrary::PositionBytes(DWORD handle, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    return heardFrame(stream->heard.load()) * stream->channels * 2;
}

// A position equal to the length is accepted and one past it is refused. For example, 10 bytes of
// stereo round down to frame 10 / 4 = 2. The new epoch makes everything queued stale.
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
    {
        std::lock_guard control(control_);
        ++stream->epoch;
        stream->seekTarget = frame;
        stream->rewind = false;
        stream->heard.store(packHeard(stream->epoch, frame, false));
    }
    stream->endPending.store(false);
    Requeue();
    return true;
}

double AudioLibrary::BytesToSeconds(DWORD handle, int64_t bytes, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    return double(bytes) / (double(stream->channels) * 2.0) / double(stream->rate);
}

// Floors to whole frames and refuses NaN, negative values and anything past the 2^44 frames the
// heard word can hold. For example, 1.5 seconds at 44100 Hz stereo give 66150 frames, which is
// 264600 bytes.
int64_t AudioLibrary::SecondsToBytes(DWORD handle, double seconds, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return -1;
    const double frames = std::floor(seconds * stream->rate);
    if (!std::isfinite(frames) || frames < 0 || frames > double(int64_t(1) << 44)) {
        error = BASS_ERROR_ILLPARAM;
        return -1;
    }
    return int64_t(frames) * stream->channels * 2;
}

// Only END syncs are taken. The low 16 bits carry the type and BASS_SYNC_ONETIME is read as a
// flag. The list is changed under apiMutex_, which SyncLoop also holds while it copies the list.
HSYNC AudioLibrary::SetSync(DWORD handle, DWORD type, SYNCPROC proc, void* user, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return 0;
    if ((type & 0xFFFF) != BASS_SYNC_END || !proc) {
        error = BASS_ERROR_ILLTYPE;
        return 0;
    }
    const HSYNC sync = g_nextSubHandle.fetch_add(1);
    stream->syncs.push_back({sync, proc, user, (type & BASS_SYNC_ONETIME) != 0});
    return sync;
}

bool AudioLibrary::RemoveSync(DWORD handle, HSYNC sync, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    // erase_if returns how many syncs were removed, so an unknown sync handle gives
    // BASS_ERROR_HANDLE.
    const auto gone = std::erase_if(stream->syncs, [sync](const Sync& s) { return s.handle == sync; });
    if (gone == 0)
        error = BASS_ERROR_HANDLE;
    return gone != 0;
}

// The chain is copied, changed and published whole. For example, with priorities [5, 3, 3, 1], a
// new 3 stops at index 1, the first entry not above it, and so runs before the older 3s.
// Requeue(true) remixes the queued audio through the new chain.
HDSP AudioLibrary::SetDsp(DWORD handle, DSPPROC proc, void* user, int priority, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return 0;
    if (stream->plain) {
        error = BASS_ERROR_NOTAVAIL;
        return 0;
    }
    StreamPipeline::DspChain chain = stream->pipeline->Chain();
    // A null procedure gives BASS_ERROR_ILLPARAM, checked before a full chain, which gives
    // BASS_ERROR_MEM.
    if (!proc || chain.count == StreamPipeline::MaxDsps) {
        error = proc ? BASS_ERROR_MEM : BASS_ERROR_ILLPARAM;
        return 0;
    }
    const HDSP dsp = g_nextSubHandle.fetch_add(1);
    // Higher priorities run first; among equals the newer one runs first.
    int at = 0;
    while (at < chain.count && chain.entries[size_t(at)].priority > priority)
        ++at;
    for (int i = chain.count; i > at; --i)
        chain.entries[size_t(i)] = chain.entries[size_t(i - 1)];
    chain.entries[size_t(at)] = {dsp, proc, user, priority};
    ++chain.count;
    stream->pipeline->PublishChain(chain);
    Requeue(true);
    return dsp;
}

bool AudioLibrary::RemoveDsp(DWORD handle, HDSP dsp, int& error) {
    std::lock_guard lock(apiMutex_);
    Stream* stream = Find(handle, error);
    if (!stream)
        return false;
    StreamPipeline::DspChain chain = stream->pipeline->Chain();
    // remove_if keeps the order, and so the priorities, of the entries that stay.
    const auto end = std::remove_if(chain.entries.begin(), chain.entries.begin() + chain.count,
                                    [dsp](const StreamPipeline::Dsp& d) { return d.handle == dsp; });
    const int count = int(end - chain.entries.begin());
    if (count == chain.count) {
        error = BASS_ERROR_HANDLE;
        return false;
    }
    chain.count = count;
    stream->pipeline->PublishChain(chain);
    Requeue(true);
    return true;
}

DWORD AudioLibrary::GetData(DWORD handle, void* buffer, DWORD length, int& error) {
    std::lock_guard lock(apiMutex_);
    const Stream* stream = Find(handle, error);
    if (!stream)
        return DWORD(-1);
    if (stream->plain) {
        error = BASS_ERROR_NOTAVAIL;
        return DWORD(-1);
    }
    // Sample data by byte count, or the one FFT size the player asks for; no other flags.
    if (!buffer || (length != BASS_DATA_FFT1024 && (length & 0xC0000000) != 0)) {
        error = BASS_ERROR_ILLPARAM;
        return DWORD(-1);
    }
    // The frame being heard now: the last one reported heard, moved on by the time since, but
    // never past what was pulled.
    const uint64_t pulled = historyEnd_.load(std::memory_order_acquire);
    const int64_t since = steadyNanoseconds() - heardAt_.load(std::memory_order_relaxed);
    // For example, frame 88200 was heard 10 ms ago at 44100 Hz: 88200 + 441 = 88641, then capped
    // at the frames pulled so far.
    const uint64_t guess = heardFrames_.load(std::memory_order_relaxed) +
                           uint64_t(std::max<int64_t>(0, since) * format_.rate / 1000000000);
    const uint64_t end = std::min(guess, pulled);
    const int channels = format_.channels;
    // back counts frames before end. A frame from before the start of playback reads as silence. A
    // mono output reads its single stored channel for both sides.
    const auto frameAt = [&](int back, int channel) -> float {
        if (uint64_t(back) > end)
            return 0.0f;
        const uint64_t index = (end - uint64_t(back)) % uint64_t(HistoryFrames);
        return history_[size_t(index) * 2 + size_t(std::min(channel, channels - 1))].load(
            std::memory_order_relaxed);
    };
    if (length == BASS_DATA_FFT1024) {
        float mono[Spectrum::Size];
        for (int i = 0; i < Spectrum::Size; ++i)
            mono[i] = 0.5f * (frameAt(Spectrum::Size - i, 0) + frameAt(Spectrum::Size - i, 1));
        spectrum_.Compute(mono, static_cast<float*>(buffer));
        return Spectrum::Bins * sizeof(float);
    }
    // Each stereo 16-bit frame takes 4 bytes, so 4096 bytes ask for 1024 frames. The request is
    // capped at DataFrames, and the bytes actually written are returned.
    const int frames = std::min<int>(int(length / 4), DataFrames);
    auto* out = static_cast<int16_t*>(buffer);
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = toSample16(frameAt(frames - i, 0));
        out[2 * i + 1] = toSample16(frameAt(frames - i, 1));
    }
    return DWORD(frames) * 4;
}

// ---- The mixer ----

void AudioLibrary::MixerLoop() {
    NameThisThread("gip-mixer");
    // After a Service that leaves a requeue pending, the loop runs again at once; otherwise it
    // sleeps until WakeMixer.
    while (running_.load()) {
        const uint32_t seen = wakeups_.load();
        if (Service())
            continue;
        if (!running_.load())
            return;
        wakeups_.wait(seen);
    }
}

// Streams are retired first and the requeue is applied before the top-up, so new blocks are never
// mixed from a freed stream or on top of stale ones.
bool AudioLibrary::Service() {
    RetireStreams();
    if (requeue_.exchange(false))
        ApplyRequeue();
    bool mixed = false;
    bool silent = false; // nothing plays
    while (ring_.Queued() < highWater_) {
        MixBlock* block = ring_.FreeBlock();
        if (!block)
            break;
        MixOne(*block);
        // No stream played, so the block is not committed; silence is not queued ahead.
        if (block->tagCount == 0) {
            silent = true; // the block stays free
            break;
        }
        ring_.Commit();
        mixed = true;
        // A requeue that arrives mid top-up stops the filling, so the stale blocks are dropped
        // sooner.
        if (!output_ || requeue_.load())
            break; // the manual output mixes a block at a time, as it renders
        // An output running short gets each block as it comes, not after the whole top-up.
        if (ring_.Queued() <= lowWater_)
            output_->Wake();
    }
    // The output is told Idle once, when mixing first finds nothing to play, and is woken again as
    // soon as a block is mixed.
    if (mixed) {
        idle_ = false;
        if (output_)
            output_->Wake();
    } else if (silent && !idle_) {
        idle_ = true;
        if (output_)
            output_->Idle();
    }
    return requeue_.load();
}

void AudioLibrary::RetireStreams() {
    std::vector<Stream*> gone;
    {
        std::lock_guard control(control_);
        if (retired_.empty())
            return;
        gone.swap(retired_);
        retired_.reserve(MaxStreams);
    }
    // The reader may be inside a block whose tags name them: let that pass end.
    const uint64_t seen = readerPass_.load();
    // An odd count means a reader pass is inside. The mixer waits for that one pass to leave, so
    // later passes cannot see the retired streams in any block.
    if (seen % 2 == 1)
        while (readerPass_.load() == seen)
            std::this_thread::yield();
    for (Stream* stream : gone)
        delete stream;
}

void AudioLibrary::ApplyRequeue() {
    const bool redecode = redecode_.exchange(false);
    rewinds_.clear();
    struct Dropper final : FlushWork {
        AudioLibrary& library;
        explicit Dropper(AudioLibrary& l) : library(l) {}
        // keep is the pull count to go back to. Drop hands each dropped block along with how many
        // of its frames are kept.
        void Run(uint64_t keep) override {
            library.pulled_ = keep;
            library.ring_.Drop(keep, [this](MixBlock& block, int kept) {
                for (int i = 0; i < block.tagCount; ++i) {
                    BlockTag& tag = block.tags[size_t(i)];
                    Stream* stream = library.Lookup(tag.handle);
                    const int64_t frame =
                        tag.startFrame + (tag.endFrame - tag.startFrame) * kept / std::max(1, block.frames);
                    tag.endFrame = frame;
                    tag.end = false;
                    if (!stream)
                        continue;
                    // Only the first dropped block that names a stream sets the frame where that
                    // stream goes on.
                    const bool known = std::any_of(library.rewinds_.begin(), library.rewinds_.end(),
                                                   [stream](const Rewind& r) { return r.stream == stream; });
                    if (!known)
                        library.rewinds_.push_back({stream, frame});
                }
                // A block dropped whole names no stream afterwards.
                if (kept == 0)
                    block.tagCount = 0;
            });
        }
    } dropper(*this);
    if (output_)
        output_->Flush(dropper);
    else
        dropper.Run(pulled_);
    idle_ = false;

    std::lock_guard control(control_);
    for (const Rewind& rewind : rewinds_) {
        Stream* stream = rewind.stream;
        if (Lookup(stream->handle) != stream)
            continue;
        stream->endMixed = false;
        // A seek already set by a command wins over the rewind point.
        if (stream->seekTarget < 0) {
            stream->seekTarget = rewind.frame;
            stream->rewind = !redecode;
        }
        // A stream the command stopped or paused rests where the listener left it.
        if (stream->state.load() != Playing && stream->seekTarget == rewind.frame) {
            const uint64_t heard = stream->heard.load();
            stream->heard.store(packHeard(stream->epoch, rewind.frame, heardEnd(heard)));
        }
    }
}

// Seek targets are taken and reset under control_, so each one is used once. The mixing itself
// runs outside the lock.
void AudioLibrary::MixOne(MixBlock& block) {
    snapshot_.clear();
    {
        std::lock_guard control(control_);
        for (auto& slot : slots_) {
            Stream* stream = slot.load();
            if (!stream)
                continue;
            snapshot_.push_back(
                {stream, stream->state.load(), stream->epoch, stream->seekTarget, stream->rewind});
            stream->seekTarget = -1;
        }
    }
    std::fill(block.samples.begin(), block.samples.end(), 0.0f);
    block.tagCount = 0;
    block.frames = 0;
    for (const Snapshot& s : snapshot_) {
        Stream& stream = *s.stream;
        if (s.seek >= 0) {
            if (s.rewind)
                stream.pipeline->Rewind(s.seek);
            else
                stream.pipeline->Seek(s.seek);
            stream.endMixed = false;
        }
        // A command made the end mixed before it stale (a pause just before the end is heard):
        // the end is mixed, and told, once more.
        if (s.epoch != stream.mixedEpoch) {
            stream.endMixed = false;
            stream.mixedEpoch = s.epoch;
        }
        if (s.state != Playing || stream.endMixed)
            continue;
        const int64_t start = stream.pipeline->Position();
        const int mixed = stream.pipeline->MixInto(block.samples.data(), BlockFrames, stream.handle);
        // A block whose every stream ends inside it ends there too: no silence after a song.
        block.frames = std::max(block.frames, mixed);
        const bool end = stream.pipeline->Ended();
        block.tags[size_t(block.tagCount++)] = {stream.handle, s.epoch, start, stream.pipeline->Position(),
                                                end};
        stream.endMixed = end;
    }
}

// ---- The reader side ----

int AudioLibrary::Render(float* out, int frames) {
    ReaderPass pass(readerPass_);
    const int channels = format_.channels;
    // The left volume sits in the low 16 bits and the right in the high 16. The starting
    // 0xFFF8FFF8 gives 65528 / 65535, about 0.9999, a side.
    const uint32_t volume = g_outputVolume.load(std::memory_order_relaxed);
    const float left = float(volume & 0xFFFF) / 65535.0f;
    const float right = float(volume >> 16) / 65535.0f;
    // Channels past the first two (surround outputs) take the quieter side, so routing to one
    // side silences every other speaker.
    std::array<float, MaxOutputChannels> gain;
    gain.fill(std::min(left, right));
    gain[0] = left;
    gain[1] = right;
    // Only the last frames of a long call can still be asked for.
    const uint64_t keepFrom = pulled_ + uint64_t(std::max(0, frames - historyKept_));
    const int done = ring_.Read(frames, pulled_, [&](const MixBlock& block, int offset, int n, int at) {
        const float* from = block.samples.data() + size_t(offset) * size_t(channels);
        float* to = out + size_t(at) * size_t(channels);
        if (channels == 2) {
            for (int i = 0; i < 2 * n; i += 2) {
                to[i] = from[i] * left;
                to[i + 1] = from[i + 1] * right;
            }
        } else {
            for (int i = 0; i < n * channels; i += channels)
                for (int c = 0; c < channels; ++c)
                    to[i + c] = from[i + c] * gain[size_t(c)];
        }
        // GetData tells the stream's own sound, before the output volume.
        const uint64_t number = pulled_; // of the block's first frame here: counted after the copy
        for (int f = int(std::min<uint64_t>(uint64_t(n), keepFrom > number ? keepFrom - number : 0)); f < n;
             ++f) {
            const size_t slot = size_t((number + uint64_t(f)) % HistoryFrames) * 2;
            history_[slot].store(from[size_t(f) * size_t(channels)], std::memory_order_relaxed);
            history_[slot + 1].store(from[size_t(f) * size_t(channels) + (channels > 1 ? 1 : 0)],
                                     std::memory_order_relaxed);
        }
    });
    // Published after the history writes; GetData reads up to this frame.
    historyEnd_.store(pulled_, std::memory_order_release);
    // The mixer tops the ring up in one go once it runs low, not after every block.
    if (done > 0 && ring_.Queued() < lowWater_)
        WakeMixer();
    return done;
}

// frames is the output's count of frames heard. Blocks it has passed are released and their tags
// reported. The result is the outputEnd of the first unheard block carrying an end, or 0 when
// there is none.
uint64_t AudioLibrary::Heard(uint64_t frames) {
    ReaderPass pass(readerPass_);
    heardFrames_.store(frames, std::memory_order_relaxed);
    heardAt_.store(steadyNanoseconds(), std::memory_order_relaxed);
    bool freed = false;
    ring_.Release(frames, [&](const MixBlock& block) {
        FinishBlock(block);
        freed = true;
    });
    if (freed && ring_.Queued() < lowWater_)
        WakeMixer();
    // Only an end needs telling at its frame; positions follow the output's own pace.
    const MixBlock* next = ring_.FirstUnheard([](const MixBlock& block) {
        return std::any_of(block.tags.begin(), block.tags.begin() + block.tagCount,
                           [](const BlockTag& tag) { return tag.end; });
    });
    return next ? next->outputEnd : 0;
}

void AudioLibrary::FinishBlock(const MixBlock& block) {
    for (int i = 0; i < block.tagCount; ++i) {
        const BlockTag& tag = block.tags[size_t(i)];
        Stream* stream = Lookup(tag.handle);
        if (!stream)
            continue;
        uint64_t word = stream->heard.load();
        const uint64_t next = packHeard(tag.epoch, tag.endFrame, tag.end);
        // Only a report of the epoch in force lands; a command in between wins.
        do {
            // The loop stops without a store when a command has started a new epoch or the end is
            // already recorded. After a successful exchange, word holds the value it replaced.
            if (heardEpoch(word) != (tag.epoch & EpochMask) || heardEnd(word))
                break;
        } while (!stream->heard.compare_exchange_weak(word, next));
        if (heardEpoch(word) != (tag.epoch & EpochMask) || heardEnd(word) || !tag.end)
            continue;
        // Only a stream still playing becomes stopped; one stopped or paused meanwhile keeps its
        // state. Each end counts once on the semaphore.
        int playing = Playing;
        stream->state.compare_exchange_strong(playing, Stopped);
        stream->endPending.store(true);
        endsHeard_.release();
    }
}

// Without a mixer thread, each step mixes when a requeue is pending or the ring is empty, renders,
// and treats every frame pulled as heard at once. When nothing can be rendered, the rest of the
// buffer is filled with silence.
void AudioLibrary::RenderManual(float* out, int frames) {
    const int channels = format_.channels;
    int done = 0;
    while (done < frames) {
        // The caller is the mixer too: a block at a time, just before it is wanted.
        if (requeue_.load() || ring_.Queued() == 0)
            Service();
        const int n = Render(out + size_t(done) * size_t(channels), frames - done);
        Heard(pulled_);
        if (n == 0) {
            std::fill(out + size_t(done) * size_t(channels), out + size_t(frames) * size_t(channels), 0.0f);
            break;
        }
        done += n;
    }
}

void AudioLibrary::SyncLoop() {
    NameThisThread("gip-sync");
    while (true) {
        // A single wake scans every slot, so ends that arrive together are all handled, and any
        // surplus wakes find nothing to do.
        endsHeard_.acquire();
        if (!running_)
            return;
        std::lock_guard lock(apiMutex_);
        for (auto& slot : slots_) {
            Stream* stream = slot.load();
            if (!stream || !stream->endPending.exchange(false))
                continue;
            // A command after the end was heard takes it back.
            uint32_t epoch = 0;
            {
                std::lock_guard control(control_);
                epoch = stream->epoch;
            }
            const uint64_t heard = stream->heard.load();
            // A command made after the end was heard has moved the epoch on or cleared the end
            // flag, and no sync is called.
            if (!heardEnd(heard) || heardEpoch(heard) != (epoch & EpochMask))
                continue;
            const DWORD handle = stream->handle;
            // The procedures are called from a copy, and the one-time syncs are erased before any
            // call, so a procedure that adds or removes syncs does not upset this loop.
            const std::vector<Sync> syncs = stream->syncs;
            std::erase_if(stream->syncs, [](const Sync& s) { return s.oneTime; });
            for (const Sync& sync : syncs) {
                sync.proc(sync.handle, handle, 0, sync.user);
                if (!Lookup(handle))
                    break; // the procedure freed its stream
            }
        }
    }
}
