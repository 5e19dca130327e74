#pragma once

#include <memory>
#include <string>

// Where the mix goes. An output pulls frames from its source at its own pace, on its own
// thread, and never waits for the source.
class OutputSource {
public:
    virtual ~OutputSource() = default;
    // Fills out with frames × channels interleaved floats.
    // Thread: the output's thread. Callback-safe: allocates nothing and takes no lock.
    virtual void Render(float* out, int frames) = 0;
};

struct OutputFormat {
    int rate = 0;
    int channels = 0;
};

class Output {
public:
    virtual ~Output() = default;
    // Starts pulling from source. Returns false when the device cannot be opened.
    virtual bool Start(OutputSource& source) = 0;
    // Stops pulling; after it returns the source is not called again.
    virtual void Stop() = 0;
    virtual OutputFormat Format() const = 0;
};

// deviceName empty: the system's default output.
std::unique_ptr<Output> OpenSdlOutput(const std::string& deviceName, int rate);
// Keeps real time and throws the sound away, for machines without a sound device.
std::unique_ptr<Output> OpenNoSoundOutput(int rate);
