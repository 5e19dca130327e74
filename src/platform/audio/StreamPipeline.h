#pragma once

#include "Bass.h"
#include "Decoder.h"
#include "Output.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct SwrContext;

// One stream's way from its file to the mix: decode, the DSP chain at the stream's own rate
// and channels, then the one conversion to the output's rate and layout, which owns the
// layout the file declared.
//
// Thread: the mixer, except the DSP chain, which API calls replace through PublishChain.
class StreamPipeline {
public:
    static constexpr int MaxDsps = 16;
    static constexpr int ChunkFrames = 1024; // stream frames decoded at a time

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

    // Null when no conversion to the output exists; error then says why.
    static std::unique_ptr<StreamPipeline> Create(std::unique_ptr<Decoder> decoder, OutputFormat output,
                                                  int& error);
    ~StreamPipeline();
    StreamPipeline(const StreamPipeline&) = delete;
    StreamPipeline& operator=(const StreamPipeline&) = delete;

    int Rate() const { return decoder_->Rate(); }
    int Channels() const { return decoder_->Channels(); }
    int64_t LengthFrames() const { return decoder_->LengthFrames(); }

    // Adds up to `frames` output frames to mix and returns how many; fewer only at the end.
    int MixInto(float* mix, int frames, DWORD handle);
    // The stream frame heard with the next output frame MixInto gives.
    int64_t Position() const;
    // Everything up to the end of the file has been given out.
    bool Ended() const { return drained_ && available_ == 0; }
    // The next frame given out is the stream's `frame`. False when the file cannot seek; the
    // stream then counts as ended.
    bool Seek(int64_t frame);
    // The same, for a step back over frames already given out (queued sound that was dropped):
    // while they are still kept they come again as the DSPs gave them, so the DSPs, which
    // carry their own state, never see a frame twice; older ones are decoded anew as by Seek.
    bool Rewind(int64_t frame);

    // The chain in force. Caller: the one thread that publishes.
    const DspChain& Chain() const { return chains_[size_t(active_.load())]; }
    // Puts a new chain in force. Returns once no DSP of the old chain can run any more: that
    // waits at most for one pass of the DSPs, never for a file read. Caller: one thread at a time.
    void PublishChain(const DspChain& chain);

private:
    StreamPipeline() = default;
    int Produce(DWORD handle);
    void RunDsps(float* samples, int frames, DWORD handle);
    // The kept frames: Keep appends what the DSPs gave, Replay copies kept frames out.
    void Keep(const float* samples, int frames);
    void Replay(int64_t from, int frames, float* out) const;

    std::unique_ptr<Decoder> decoder_;
    OutputFormat output_;
    SwrContext* converter_ = nullptr; // null when the stream's rate and layout are the output's
    std::vector<float> decoded_;      // stream frames
    std::vector<float> converted_;    // output frames
    int capacity_ = 0;                // output frames converted_ holds
    int offset_ = 0;                  // first output frame not yet given out
    int available_ = 0;               // output frames not yet given out
    int64_t fed_ = 0;                 // stream frames taken into the conversion
    bool drained_ = false;
    std::vector<float> kept_;  // a ring of the last second of stream frames the DSPs gave
    int64_t keptFrames_ = 0;   // its size in frames
    int64_t read_ = 0;         // stream frames read from the decoder (and through the DSPs)
    int64_t oldestKept_ = 0;   // the first frame the ring still holds
    bool decoderDone_ = false; // the decoder has given its last frame

    DspChain chains_[2];
    std::atomic<int> active_{0};
    std::atomic<uint64_t> dspPass_{0}; // odd while the DSPs run
};
