#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Where the mix goes. An output pulls frames from its source at its own pace, on its own
// thread (the reader side), and never waits for the source.
//
// Frames are counted in the order the output pulled them through Render, less what a Flush
// dropped: after a flush the next frame pulled carries the number Flush handed to its work.
class OutputSource {
public:
    virtual ~OutputSource() = default;
    // Copies up to `frames` frames (× channels interleaved floats) of the queued mix into out
    // and returns how many it copied: fewer, even none, when the mix has run dry.
    // Thread: the output's reader side. Callback-safe: allocates nothing and takes no lock.
    virtual int Render(float* out, int frames) = 0;
    // Every frame numbered below `frames` has been heard. Returns the frame count at which the
    // source next wants to hear from the output (the end of a song), or 0 when it waits for
    // none; the output still tells it at its own pace.
    // Thread: the output's reader side. Callback-safe.
    virtual uint64_t Heard(uint64_t frames) = 0;
};

struct OutputFormat {
    int rate = 0;
    int channels = 0;
    int pullFrames = 0; // the most frames the output asks for at once
    int heldFrames = 0; // the most frames it holds pulled but not yet heard
};

// Runs with an output's reader side held; see Output::Flush.
class FlushWork {
public:
    virtual void Run(uint64_t keep) = 0;

protected:
    ~FlushWork() = default;
};

class Output {
public:
    virtual ~Output() = default;
    // Starts pulling from source. Returns false when the device cannot be started.
    virtual bool Start(OutputSource& source) = 0;
    // Stops pulling; after it returns the source is not called again.
    virtual void Stop() = 0;
    virtual OutputFormat Format() const = 0;
    // Drops what the device holds but has not yet played and runs work with the reader side
    // held, passing the number of the first frame dropped: every frame below it will still be
    // heard, and the next frame pulled takes that number. Thread: the mixer.
    virtual void Flush(FlushWork& work) = 0;
    // New frames are queued: pull them now, waking a device that sleeps. Thread: the mixer.
    virtual void Wake() = 0;
    // Nothing new will be queued until the next Wake: the device may sleep once it has played
    // what it holds. Thread: the mixer.
    virtual void Idle() = 0;
    // The device or the sound server has gone away; nothing pulled since is heard.
    // Thread: any.
    virtual bool Lost() const = 0;
};

// The sound server's default sink, or a named one. Null when no server answers.
std::unique_ptr<Output> OpenPulseOutput(const std::string& sinkName, int rate);
// deviceName empty: the system's default output.
std::unique_ptr<Output> OpenSdlOutput(const std::string& deviceName, int rate);
// Keeps real time and throws the sound away, for machines without a sound device.
std::unique_ptr<Output> OpenNoSoundOutput(int rate);
