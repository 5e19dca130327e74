/*
 * Sizes every block once, then serves the mixer: FreeBlock hands out the next block while fewer
 * than all are unheard, Commit publishes it, and Queued counts what waits to be pulled.
 */
#include "BlockRing.h"

BlockRing::BlockRing(int blocks, int blockFrames, int channels, int maxTags)
    : blocks_(size_t(blocks)) {
    for (MixBlock& block : blocks_) {
        block.samples.resize(size_t(blockFrames) * size_t(channels));
        block.tags.resize(size_t(maxTags));
    }
}

MixBlock* BlockRing::FreeBlock() {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    // Full when written minus heard reaches the block count: pulled blocks stay until heard.
    if (written - heard_.load(std::memory_order_acquire) >= blocks_.size())
        return nullptr;
    return &At(written);
}

void BlockRing::Commit() {
    written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

int BlockRing::Queued() const {
    return int(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
