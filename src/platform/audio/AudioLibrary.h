#pragma once

#include "Bass.h"
#include "BlockRing.h"
#include "Output.h"
#include "Spectrum.h"
#include "StreamPipeline.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

// The output volume of the whole mix: low word left, high word right. It outlives any
// one initialised instance, as a system mixer's volume would.
extern std::atomic<uint32_t> g_outputVolume;

// One initialised instance of the audio library: its streams, the mixing thread, the ring it
// fills, the output that drains the ring, and the thread that calls the sync procedures.
//
// How the threads meet:
// - API calls (any thread; in practice the GUI thread and sync procedures) hold apiMutex_
//   and never wait for the mixer: a command sets the stream's control fields, asks the mixer
//   to requeue, wakes it and returns. Frees go to a retire list the mixer empties.
// - The mixer decodes, runs the DSP chains and converts into the ring, up to a high water
//   mark, and sleeps when nothing plays. On a requeue it has the output drop what it holds
//   but has not played, drops the ring's blocks, and sends every stream that lost audio back
//   to the frame the listener reached, so commands are heard within one device period.
// - The output's reader side copies blocks out of the ring and applies the output volume,
//   then tells which frames have been heard; the blocks' tags then publish each stream's
//   heard position and its end. It takes no lock and allocates nothing.
// - The sync thread wakes when an end was heard and calls the stream's SYNCPROCs under
//   apiMutex_, so a stop, pause, seek or free that returned first cancels a pending end.
class AudioLibrary final : public OutputSource {
public:
    static constexpr int BlockFrames = 1024; // output frames per ring block
    // Blocks mixed ahead of the output: at least LowWater, and always a whole pull of the
    // output's more, so a pull never finds the ring short; the mixer tops up to the high water
    // mark, some 140 ms more, when the output takes it below the low one.
    static constexpr int LowWater = 6;
    static constexpr int TopUp = 6;
    static constexpr int MaxStreams = 256;
    static constexpr int HistoryFrames = 32768; // what was pulled, kept by output frame number
    static constexpr int DataFrames = 2048;     // the most GetData reads back from the frame heard
    static constexpr int MaxOutputChannels = 8;

    // output null: the manual output, rendered by RenderManual on the caller's thread.
    AudioLibrary(std::unique_ptr<Output> output, OutputFormat format);
    ~AudioLibrary() override;
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    bool Start();
    bool IsManual() const { return !output_; }
    // The output went away; nothing plays until the library is freed and opened anew.
    bool IsOutputLost() const { return output_ && output_->Lost(); }
    // A library cannot be freed from its own sync thread.
    bool IsSyncThread() const;
    // The output volume changed: what is queued is mixed again with it.
    void VolumeChanged() { Requeue(); }

    // A plain stream takes no DSP and gives no sample data: the media-control device's sound,
    // which only shares the output.
    HSTREAM CreateStream(const std::string& path, Decoder::Container container, int track, bool plain,
                         int& error);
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

    // The reader side. Thread: the output's. Callback-safe.
    int Render(float* out, int frames) override;
    uint64_t Heard(uint64_t frames) override;
    // The manual output: mixes what is wanted, renders it and counts it heard, on the
    // calling thread, through the same ring as a device.
    void RenderManual(float* out, int frames);

private:
    enum State : int { Stopped, Playing, Paused };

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
        bool plain = false;

        std::atomic<int> state{Stopped};
        // The heard position with the epoch it belongs to and whether the end was heard,
        // in one word, so a report of an older epoch can never overwrite a newer command.
        std::atomic<uint64_t> heard{0};
        std::atomic<bool> endPending{false}; // the reader heard an end for the sync thread

        // control_:
        uint32_t epoch = 0;      // bumped by every command that makes queued audio stale
        int64_t seekTarget = -1; // where the mixer is to move the decoder next
        bool rewind = false;     // seekTarget only steps back over frames already mixed

        std::vector<Sync> syncs; // apiMutex_

        std::unique_ptr<StreamPipeline> pipeline; // the mixer's once created
        bool endMixed = false;                    // mixer only
        uint32_t mixedEpoch = 0;                  // mixer only: the epoch its last block was mixed in
    };

    struct Snapshot {
        Stream* stream;
        int state;
        uint32_t epoch;
        int64_t seek;
        bool rewind;
    };
    struct Rewind {
        Stream* stream;
        int64_t frame;
    };

    Stream* Find(DWORD handle, int& error) const; // apiMutex_ held
    Stream* Lookup(DWORD handle) const;           // any thread
    bool OutputLost(int& error) const;
    // Has the mixer drop what is queued and send the streams back to the frames heard. What
    // was dropped comes again as the DSPs gave it, unless redecode: a changed DSP chain must
    // be heard at once, so that decodes it anew through the new chain.
    void Requeue(bool redecode = false);
    void WakeMixer();

    void MixerLoop();
    // One round of the mixer's work. Returns false when it may sleep until woken.
    bool Service();
    void RetireStreams();
    void ApplyRequeue();
    void MixOne(MixBlock& block);
    void FinishBlock(const MixBlock& block);
    void SyncLoop();

    std::unique_ptr<Output> output_;
    OutputFormat format_;

    mutable std::recursive_mutex apiMutex_;
    std::array<std::atomic<Stream*>, MaxStreams> slots_{};
    uint32_t nextSubHandle_ = 1; // apiMutex_: sync and DSP handles

    std::mutex control_;           // streams' control fields, the retire list
    std::vector<Stream*> retired_; // control_
    std::atomic<bool> requeue_{false};
    std::atomic<bool> redecode_{false}; // the next requeue decodes what was dropped anew
    std::atomic<uint32_t> wakeups_{0};  // the mixer sleeps on it

    const int historyKept_; // frames of a pull that can still be asked for: unheard ones and DataFrames
    const int lowWater_;    // blocks
    const int highWater_;   // blocks
    BlockRing ring_;
    std::vector<Snapshot> snapshot_; // mixer only, sized once
    std::vector<Rewind> rewinds_;    // mixer only, sized once
    bool idle_ = false;              // mixer only: the output was told nothing is coming

    // The reader side.
    uint64_t pulled_ = 0; // frames handed out, numbered as the output counts them
    std::atomic<uint64_t> heardFrames_{0};
    std::atomic<int64_t> heardAt_{0};     // steady-clock nanoseconds of the last Heard
    std::atomic<uint64_t> readerPass_{0}; // odd while Render or Heard runs

    // What was pulled, by output frame number, for GetData.
    std::array<std::atomic<float>, size_t(HistoryFrames) * 2> history_{};
    std::atomic<uint64_t> historyEnd_{0};
    Spectrum spectrum_; // apiMutex_

    std::atomic<bool> running_{false};
    std::thread mixer_;
    std::thread syncer_;
    std::counting_semaphore<1 << 20> endsHeard_{0};
};
