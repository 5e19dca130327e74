/*
 * Turns one decoded stream into output frames that are added into a mix. Create sets up a
 * converter only when the stream's rate or channel layout differs from the output's, and sizes
 * every buffer. MixInto hands out converted_ and calls Produce when it runs dry. Produce takes
 * stream frames either again from the kept ring, when Rewind has put fed_ behind read_, or fresh
 * from the decoder, in which case they pass through the DSPs and into the ring first. The DSP
 * chain has two slots: PublishChain fills the idle one, switches active_, and uses the odd/even
 * pass counter to wait out a pass that may still read the old slot.
 */
#include "StreamPipeline.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <thread>

namespace {

// A mono song sounds at full level on both sides, as it would from a mono speaker, not at
// the -3 dB the converter gives a centre channel by default.
bool FullLevelMono(SwrContext* converter, int inChannels, int outChannels) {
    // Only a mono input going to two or more outputs gets a custom matrix; every other case keeps
    // the converter's default mix.
    if (inChannels != 1 || outChannels < 2)
        return true;
    // With one input and a stride of 1, entry o is the weight of the single input in output o: the
    // first two outputs get 1.0 and any further ones get silence.
    std::vector<double> matrix(size_t(outChannels), 0.0);
    matrix[0] = matrix[1] = 1.0;
    return swr_set_matrix(converter, matrix.data(), 1) == 0;
}

} // namespace

std::unique_ptr<StreamPipeline> StreamPipeline::Create(std::unique_ptr<Decoder> decoder, OutputFormat output,
                                                       int& error) {
    std::unique_ptr<StreamPipeline> p(new StreamPipeline);
    p->decoder_ = std::move(decoder);
    p->output_ = output;
    AVChannelLayout out{};
    av_channel_layout_default(&out, output.channels);
    AVChannelLayout in{};
    av_channel_layout_copy(&in, &p->decoder_->Layout());
    const int rate = p->decoder_->Rate();
    bool ok = true;
    // A null converter_ marks the direct path, and Produce and Position branch on it. Allocation,
    // matrix and init run in that order, because the matrix has to be set before swr_init.
    if (rate != output.rate || av_channel_layout_compare(&in, &out) != 0)
        ok = swr_alloc_set_opts2(&p->converter_, &out, AV_SAMPLE_FMT_FLT, output.rate, &in, AV_SAMPLE_FMT_FLT,
                                 rate, 0, nullptr) >= 0 &&
             FullLevelMono(p->converter_, in.nb_channels, output.channels) && swr_init(p->converter_) >= 0;
    // Both layouts are released on every path, whether setup succeeded or not.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!ok) {
        error = BASS_ERROR_FORMAT;
        return nullptr;
    }
    p->decoded_.resize(size_t(ChunkFrames) * size_t(p->Channels()));
    // The room is ChunkFrames plus 256, scaled to the output rate and rounded up, plus 256 more.
    // For example, 44100 to 48000 gives ceil(1280 * 48000 / 44100) = 1394, then 1650 frames.
    p->capacity_ = p->converter_
                       ? int(av_rescale_rnd(ChunkFrames + 256, output.rate, rate, AV_ROUND_UP)) + 256
                       : ChunkFrames;
    p->converted_.resize(size_t(p->capacity_) * size_t(output.channels));
    // One second of stream frames, but never less than one chunk: 44100 frames at 44.1 kHz, and
    // 1024 at 800 Hz.
    p->keptFrames_ = std::max(rate, ChunkFrames);
    p->kept_.resize(size_t(p->keptFrames_) * size_t(p->Channels()));
    error = BASS_OK;
    return p;
}

StreamPipeline::~StreamPipeline() {
    swr_free(&converter_);
}

void StreamPipeline::RunDsps(float* samples, int frames, DWORD handle) {
    if (frames <= 0)
        return;
    // The pass is marked before the chain is read, so a publisher that sees no pass running
    // knows the next one reads its chain.
    dspPass_.fetch_add(1);
    const DspChain& chain = chains_[size_t(active_.load())];
    // The DSPs are given the size in bytes of interleaved floats: 1024 stereo frames give 8192.
    const DWORD bytes = DWORD(frames) * DWORD(Channels()) * sizeof(float);
    for (int i = 0; i < chain.count; ++i) {
        const Dsp& dsp = chain.entries[size_t(i)];
        dsp.proc(dsp.handle, handle, samples, bytes, dsp.user);
    }
    dspPass_.fetch_add(1);
}

void StreamPipeline::PublishChain(const DspChain& chain) {
    const int next = 1 - active_.load();
    chains_[next] = chain;
    active_.store(next);
    const uint64_t seen = dspPass_.load();
    // An even count means no pass is running, so the next one reads the chain just stored. An odd
    // count means a pass may hold the old slot, so this waits until the count moves past it.
    if (seen % 2 == 0)
        return;
    while (dspPass_.load() == seen)
        std::this_thread::yield();
}

void StreamPipeline::Keep(const float* samples, int frames) {
    const int channels = Channels();
    for (int done = 0; done < frames;) {
        // Each frame has its fixed slot (frame number mod ring size), and a copy stops at the
        // ring's end. With 44100 slots, read_ 44000 and 1024 frames, 100 frames land at the top
        // and 924 wrap to slot 0.
        const int64_t slot = (read_ + done) % keptFrames_;
        const int n = int(std::min<int64_t>(frames - done, keptFrames_ - slot));
        std::copy_n(samples + size_t(done) * size_t(channels), size_t(n) * size_t(channels),
                    kept_.begin() + slot * channels);
        done += n;
    }
    read_ += frames;
    // Once more frames than the ring holds have passed, the oldest still-kept frame is read_ minus
    // the ring size.
    oldestKept_ = std::max(oldestKept_, read_ - keptFrames_);
}

void StreamPipeline::Replay(int64_t from, int frames, float* out) const {
    const int channels = Channels();
    for (int done = 0; done < frames;) {
        const int64_t slot = (from + done) % keptFrames_;
        const int n = int(std::min<int64_t>(frames - done, keptFrames_ - slot));
        std::copy_n(kept_.begin() + slot * channels, size_t(n) * size_t(channels),
                    out + size_t(done) * size_t(channels));
        done += n;
    }
}

int StreamPipeline::Produce(DWORD handle) {
    // Stream frames come again from the ring after a rewind, else from the decoder.
    float* in = converter_ ? decoded_.data() : converted_.data();
    int got = 0;
    if (fed_ < read_) {
        got = int(std::min<int64_t>(ChunkFrames, read_ - fed_));
        // Replayed frames already went through the DSPs, so the DSPs are not run on them again.
        Replay(fed_, got, in);
    } else if (!decoderDone_) {
        got = decoder_->Read(in, ChunkFrames);
        RunDsps(in, got, handle);
        Keep(in, got);
        // A read of zero frames ends the decoder. Its frames were already given to the DSPs and to
        // the ring before this.
        decoderDone_ = got == 0;
    }
    fed_ += got;
    if (!converter_) {
        // The stream's rate and layout are the output's: its frames go to the mix as they are.
        drained_ = got == 0;
        return got;
    }
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    if (got > 0) {
        const auto* from = reinterpret_cast<const uint8_t*>(in);
        // A negative result from the converter is counted as no output. MixInto then asks Produce
        // again.
        return std::max(0, swr_convert(converter_, &out, capacity_, &from, got));
    }
    // The end of the file: what the converter still holds comes out last.
    const int tail = swr_convert(converter_, &out, capacity_, nullptr, 0);
    drained_ = tail <= 0;
    return std::max(0, tail);
}

int StreamPipeline::MixInto(float* mix, int frames, DWORD handle) {
    const int channels = output_.channels;
    int done = 0;
    while (done < frames) {
        if (available_ == 0) {
            if (drained_)
                break;
            offset_ = 0;
            available_ = Produce(handle);
            continue;
        }
        const int n = std::min(frames - done, available_);
        const float* from = converted_.data() + size_t(offset_) * size_t(channels);
        float* to = mix + size_t(done) * size_t(channels);
        // Frames are added into mix, not copied over it, so several pipelines can sum into one
        // buffer.
        for (int i = 0; i < n * channels; ++i)
            to[i] += from[i];
        done += n;
        offset_ += n;
        available_ -= n;
    }
    return done;
}

int64_t StreamPipeline::Position() const {
    if (Ended())
        return fed_; // the converter's rounding may keep a fraction of a frame back
    if (!converter_)
        return fed_ - available_;
    // Frames not yet heard are the converter's delay, in stream samples, plus the unread output
    // converted back to stream frames. 480 output frames at 48000 from a 44100 stream count as
    // 441.
    const int64_t held = swr_get_delay(converter_, Rate()) + int64_t(available_) * Rate() / output_.rate;
    return std::max<int64_t>(0, fed_ - held);
}

bool StreamPipeline::Seek(int64_t frame) {
    available_ = 0;
    offset_ = 0;
    if (converter_) {
        // Re-initialising the converter empties it, so output from before the jump does not play
        // after it.
        swr_init(converter_); // drops what the converter still holds
    }
    // Setting the ring start to read_ leaves nothing to replay: with fed_ equal to read_, Produce
    // reads from the decoder again.
    read_ = oldestKept_ = frame;
    decoderDone_ = false;
    if (!decoder_->Seek(frame)) {
        // On failure, drained_ is set and available_ is zero, so Ended() reports true.
        drained_ = decoderDone_ = true;
        return false;
    }
    fed_ = frame;
    drained_ = false;
    return true;
}

bool StreamPipeline::Rewind(int64_t frame) {
    // Only a target between oldestKept_ and read_ can come from the ring. Any other target is
    // decoded anew by Seek.
    if (frame < oldestKept_ || frame > read_)
        return Seek(frame);
    available_ = 0;
    offset_ = 0;
    if (converter_)
        swr_init(converter_);
    // Moving fed_ back makes Produce replay from the ring until it catches up with read_, and then
    // go on from the decoder.
    fed_ = frame;
    drained_ = false;
    return true;
}
