#pragma once

#include "Bass.h"
#include "Decoder.h"
#include "Output.h"
#include "Spectrum.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

struct SwrContext;

// The output volume of the whole mix: low word left, high word right. It outlives any
// one initialised instance, as a system mixer's volume would.
extern std::atomic<uint32_t> g_outputVolume;

// One initialised instance of the audio library: its streams, the mixing thread, the ring it
// fills, the output that drains the ring, and the thread that calls the sync procedures.
//
// How the threads meet:
// - API calls (any thread, in practice the GUI thread and sync procedures) hold apiMutex_.
// - The mixing thread (or, with the manual output, the thread that renders) decodes, runs
//   the DSP chain, resamples and writes whole blocks into the ring. It takes no lock.
// - The output thread copies blocks out of the ring and applies the output volume. It takes
//   no lock and allocates nothing. When it finishes a block it publishes what that block
//   tells of each stream: the position heard, and whether the stream's end was heard.
// - The sync thread wakes when an end was heard and calls the stream's SYNCPROCs under
//   apiMutex_, so a stop, seek or free that returned first cancels a pending end.
// Streams are freed only after the mixer and the output have left the iteration that could
// still see them (the even/odd sequence counters below).
class AudioLibrary final : public OutputSource {
public:
    static constexpr int BlockFrames = 1024; // output frames per ring block
    static constexpr int RingBlocks = 6;     // about 140 ms at 44.1 kHz
    static constexpr int ChunkFrames = 1024; // stream frames decoded at a time
    static constexpr int MaxStreams = 256;
    static constexpr int MaxDsps = 16;
    static constexpr int MaxTags = 4; // streams one block can report on
    static constexpr int HistoryFrames = 2048;
    static constexpr int MaxOutputChannels = 8; // as many as SDL and the manual output offer

    // output null: the manual output, rendered by RenderManual on the caller's thread.
    AudioLibrary(std::unique_ptr<Output> output, OutputFormat format);
    ~AudioLibrary() override;
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    bool Start();
    bool IsManual() const { return !output_; }
    // A library cannot be freed from its own sync thread.
    bool IsSyncThread() const;

    HSTREAM CreateStream(const std::string& utf8Path, Decoder::Container container, int track, int& error);
    bool FreeStream(DWORD handle, int& error);

    bool Play(DWORD handle, bool restart, int& error);
    bool Pause(DWORD handle, int& error);
    bool Stop(DWORD handle, int& error);
    DWORD IsActive(DWORD handle, int& error);
    bool GetInfo(DWORD handle, BASS_CHANNELINFO& info, int& error);
    int64_t LengthBytes(DWORD handle, int& error);
    int64_t PositionBytes(DWORD handle, int& error);
    bool SetPositionBytes(DWORD handle, int64_t bytes, int& error);
    double BytesToSeconds(DWORD handle, int64_t bytes, int& error);
    int64_t SecondsToBytes(DWORD handle, double seconds, int& error);
    HSYNC SetSync(DWORD handle, DWORD type, SYNCPROC proc, void* user, int& error);
    bool RemoveSync(DWORD handle, HSYNC sync, int& error);
    HDSP SetDsp(DWORD handle, DSPPROC proc, void* user, int priority, int& error);
    bool RemoveDsp(DWORD handle, HDSP dsp, int& error);
    DWORD GetData(DWORD handle, void* buffer, DWORD length, int& error);

    // The output side. Thread: the output's thread. Callback-safe.
    void Render(float* out, int frames) override;
    // The manual output: mixes and renders on the calling thread.
    void RenderManual(float* out, int frames);

private:
    enum State : int { Stopped, Playing, Paused };

    struct Dsp {
        HDSP handle;
        DSPPROC proc;
        void* user;
        int priority;
    };
    struct DspChain {
        std::array<Dsp, MaxDsps> entries;
        int count = 0;
    };
    struct Sync {
        HSYNC handle;
        SYNCPROC proc;
        void* user;
        bool oneTime;
    };

    struct Stream {
        DWORD handle = 0;
        int rate = 0;
        int channels = 0;
        int64_t lengthFrames = -1;

        std::atomic<int> state{Stopped};
        std::atomic<int64_t> seekTarget{-1};
        std::atomic<uint32_t> epoch{0}; // bumped by stop and seek: older reports are ignored
        std::atomic<int64_t> heardFrame{0};
        std::atomic<bool> atEnd{false};
        std::atomic<bool> endHeard{false};
        std::atomic<uint32_t> endEpoch{0};

        DspChain chains[2]; // the mixer reads chains[activeChain]
        std::atomic<int> activeChain{0};
        std::vector<Sync> syncs; // guarded by apiMutex_

        bool passthrough = false; // same rate and channels as the output: no resampler on the way

        // Mixer only.
        std::unique_ptr<Decoder> decoder;
        SwrContext* resampler = nullptr;
        std::vector<float> decoded;
        std::vector<float> resampled;
        int resampledCapacity = 0;
        int resampledOffset = 0;
        int resampledAvailable = 0;
        int64_t fedFrames = 0;
        bool drained = false;
        bool endReported = false;

        ~Stream();
    };

    struct Tag {
        DWORD handle;
        uint32_t epoch;
        int64_t positionAfter;
        bool end;
    };
    struct Block {
        std::vector<float> samples;
        int tagCount = 0;
        std::array<Tag, MaxTags> tags;
    };

    Stream* Find(DWORD handle, int& error) const; // apiMutex_ held
    void WaitForMixerAndOutput() const;
    void MixerLoop();
    void SyncLoop();
    void MixBlock(Block& block);
    int MixStream(Stream& stream, float* mix, int frames);
    void ApplySeek(Stream& stream);
    void RunDsps(Stream& stream, float* samples, int frames);
    void FinishBlock(const Block& block);
    int64_t FramePosition(const Stream& stream) const;
    void PublishDspChain(Stream& stream, const DspChain& chain);

    std::unique_ptr<Output> output_;
    OutputFormat format_;

    mutable std::recursive_mutex apiMutex_;
    std::array<std::atomic<Stream*>, MaxStreams> slots_{};
    uint32_t nextSubHandle_ = 1;  // apiMutex_: sync and DSP handles

    // Ring: written by the mixer, read by the output.
    std::array<Block, RingBlocks> ring_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::counting_semaphore<RingBlocks> space_{RingBlocks};
    int readOffset_ = 0; // output only

    // Odd while an iteration runs; a waiter sees it change.
    std::atomic<uint64_t> mixerSequence_{0};
    std::atomic<uint64_t> outputSequence_{0};

    std::vector<float> mix_; // mixer only

    // What was heard last, for GetData.
    std::array<std::atomic<float>, size_t(HistoryFrames) * 2> history_{};
    std::atomic<uint64_t> historyWritten_{0};
    Spectrum spectrum_; // apiMutex_

    std::atomic<bool> running_{false};
    std::thread mixer_;
    std::thread syncer_;
    std::counting_semaphore<1 << 20> endsHeard_{0};
};
