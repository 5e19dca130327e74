#pragma once

#include "Bass.h"

#include <atomic>
#include <cstdint>
#include <vector>

// What one block of the mix tells of one stream: the stream frames it holds, and whether the
// stream's end follows them.
struct BlockTag {
    DWORD handle;
    uint32_t epoch;     // the stream's command epoch when the block was mixed
    int64_t startFrame; // stream position heard at the block's first frame
    int64_t endFrame;   // and after its last
    bool end;
};

struct MixBlock {
    std::vector<float> samples; // a whole block's frames × channels
    int frames = 0;             // of them in use: a block that ends everything ends there
    std::vector<BlockTag> tags; // tagCount used
    int tagCount = 0;
    uint64_t outputEnd = 0; // output frame number after the block's last frame, once pulled
};

// The blocks between the mixer and the output, in three runs:
//   [heard, read)   pulled by the output, not yet heard;
//   [read, written) mixed, not yet pulled;
//   the rest        free for the mixer.
// One producer (the mixer) and one consumer (the output's reader side). Drop runs on the
// producer while the reader side is held, so it may move every index.
class BlockRing {
public:
    BlockRing(int blocks, int blockFrames, int channels, int maxTags);

    // Producer. The next free block, or null when every block is queued or unheard.
    MixBlock* FreeBlock();
    void Commit();
    // Mixed blocks not yet pulled.
    int Queued() const;

    // Reader. Copies up to `frames` frames through `copy(block, offset, frames, destinationOffset)`
    // and numbers them from `nextFrame`. Returns the frames copied.
    template <class Copy> int Read(int frames, uint64_t& nextFrame, Copy&& copy);
    // Reader. Calls heard(block) for every pulled block whose last frame is below `frames`.
    template <class Heard> void Release(uint64_t frames, Heard&& heard);
    // Reader. The first pulled block not yet heard for which wanted(block) holds, or null.
    template <class Wanted> const MixBlock* FirstUnheard(Wanted&& wanted) const;

    // Producer with the reader side held. Keeps the frames numbered below `keep` and drops the
    // rest; calls dropped(block, firstDroppedOffset) for each block that loses frames, in order.
    template <class Dropped> void Drop(uint64_t keep, Dropped&& dropped);

private:
    MixBlock& At(uint64_t index) { return blocks_[size_t(index % blocks_.size())]; }
    const MixBlock& At(uint64_t index) const { return blocks_[size_t(index % blocks_.size())]; }

    std::vector<MixBlock> blocks_;
    std::atomic<uint64_t> heard_{0};   // reader stores, producer loads
    std::atomic<uint64_t> read_{0};    // reader stores, producer loads
    std::atomic<uint64_t> written_{0}; // producer stores, reader loads
    int readOffset_ = 0;               // reader only: frames of block read_ already pulled
};

template <class Copy> int BlockRing::Read(int frames, uint64_t& nextFrame, Copy&& copy) {
    int done = 0;
    uint64_t index = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    while (done < frames && index != written) {
        MixBlock& block = At(index);
        if (readOffset_ == 0)
            block.outputEnd = nextFrame + uint64_t(block.frames);
        const int n = std::min(frames - done, block.frames - readOffset_);
        copy(block, readOffset_, n, done);
        done += n;
        readOffset_ += n;
        nextFrame += uint64_t(n);
        if (readOffset_ == block.frames) {
            readOffset_ = 0;
            read_.store(++index, std::memory_order_release);
        }
    }
    return done;
}

template <class Heard> void BlockRing::Release(uint64_t frames, Heard&& heard) {
    uint64_t index = heard_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_relaxed);
    while (index != read && At(index).outputEnd <= frames) {
        heard(At(index));
        heard_.store(++index, std::memory_order_release);
    }
}

template <class Wanted> const MixBlock* BlockRing::FirstUnheard(Wanted&& wanted) const {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    for (uint64_t index = heard_.load(std::memory_order_relaxed); index != read; ++index)
        if (wanted(At(index)))
            return &At(index);
    return nullptr;
}

template <class Dropped> void BlockRing::Drop(uint64_t keep, Dropped&& dropped) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t pulledEnd = read_.load(std::memory_order_relaxed) + (readOffset_ > 0 ? 1 : 0);
    uint64_t index = heard_.load(std::memory_order_relaxed);
    uint64_t keepUntil = pulledEnd;
    for (; index != pulledEnd; ++index) {
        MixBlock& block = At(index);
        if (block.outputEnd <= keep)
            continue;
        const uint64_t start = block.outputEnd - uint64_t(block.frames);
        const int kept = keep > start ? int(keep - start) : 0;
        dropped(block, kept);
        // A block cut inside stays, to be heard up to `keep`.
        block.outputEnd = keep;
        block.frames = kept;
        keepUntil = kept > 0 ? index + 1 : index;
        ++index;
        break;
    }
    for (; index != written; ++index)
        dropped(At(index), 0);
    readOffset_ = 0;
    read_.store(keepUntil, std::memory_order_relaxed);
    written_.store(keepUntil, std::memory_order_relaxed);
}
