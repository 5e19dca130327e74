// The output through a PulseAudio server (PipeWire serves the same protocol). The server keeps
// a generous buffer, so a busy machine never starves the sound; commands still act at once
// because a flush drops what the server holds but has not played. Everything runs on
// libpulse's own thread, under its lock: the server's write requests, the timer that reports
// what has been heard, and the mixer's flush, wake and idle calls.

#include "Output.h"
#include "PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

constexpr pa_usec_t ServerBufferUsec = 200000; // what the server holds ahead of the ear
constexpr pa_usec_t RequestUsec = 60000;       // it asks for more in pieces this big
constexpr pa_usec_t StartUsec = 45000;         // and starts playing once this much is there
constexpr pa_usec_t SoonestReportUsec = 2000;
constexpr pa_usec_t IdleCorkUsec = 1000000;
constexpr pa_usec_t TimingEveryUsec = 200000;

class PulseOutput final : public Output {
public:
    ~PulseOutput() override {
        Stop();
        if (!connection_)
            return;
        PulseLock lock(*connection_);
        if (timer_)
            connection_->Api()->time_free(timer_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
    }

    bool Open(const std::string& sinkName, int rate) {
        connection_ = PulseConnection::Connect("Gip Music Player");
        if (!connection_)
            return false;
        format_ = {rate, 2};
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(rate), 2};
        frameBytes_ = pa_frame_size(&spec);
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        PulseLock lock(*connection_);
        stream_ = pa_stream_new(connection_->Context(), "Music", &spec, &map);
        if (!stream_)
            return false;
        pa_stream_set_state_callback(stream_, &PulseOutput::OnState, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::OnWrite, this);
        pa_stream_set_latency_update_callback(stream_, &PulseOutput::OnLatency, this);
        pa_stream_set_underflow_callback(stream_, &PulseOutput::OnUnderflow, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(ServerBufferUsec, &spec));
        attr.prebuf = uint32_t(pa_usec_to_bytes(StartUsec, &spec));
        attr.minreq = uint32_t(pa_usec_to_bytes(RequestUsec, &spec));
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(stream_, sinkName.empty() ? nullptr : sinkName.c_str(), &attr, flags,
                                       nullptr, nullptr) < 0)
            return false;
        while (true) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            connection_->Wait();
        }
        corked_ = true;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
        format_.pullFrames = int((granted ? granted->tlength : attr.tlength) / frameBytes_);
        // The server's buffer and the sink's together stay near what was asked for.
        format_.heldFrames = int(2 * pa_usec_to_bytes(ServerBufferUsec, &spec) / frameBytes_);
        timer_ = pa_context_rttime_new(connection_->Context(), PA_USEC_INVALID, &PulseOutput::OnTimer, this);
        return timer_ != nullptr;
    }

    bool Start(OutputSource& source) override {
        PulseLock lock(*connection_);
        source_ = &source;
        return true;
    }

    void Stop() override {
        if (!connection_)
            return;
        PulseLock lock(*connection_);
        source_ = nullptr;
    }

    OutputFormat Format() const override { return format_; }

    void Flush(FlushWork& work) override {
        PulseLock lock(*connection_);
        const uint64_t pulled = flushKeep_ + sinceFlush_;
        // The frame the server reads next: every frame before it is past recall.
        uint64_t keep = pulled;
        if (const auto read = ServerReadFrame())
            keep = std::clamp(Ours(*read), heard_, pulled);
        else if (!ranDry_)
            // A flush again before the server told where the last one left it: since then it has
            // read on at its rate from where that one kept.
            keep = std::clamp(flushKeep_ + (pa_rtclock_now() - lastFlush_) * uint64_t(format_.rate) / 1000000,
                              heard_, pulled);
        if (keep < pulled && !lost_.load()) {
            if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
                pa_operation_unref(op);
            flushKeep_ = keep;
            sinceFlush_ = 0;
            lastFlush_ = pa_rtclock_now();
            baseKnown_ = false; // until the server tells where its write index went
            hungry_.store(true);
            AskTiming();
        }
        work.Run(keep);
    }

    void Wake() override {
        // While the server is fed from its own requests there is nothing to do.
        if (!hungry_.load())
            return;
        PulseLock lock(*connection_);
        idle_ = false;
        if (corked_ && !lost_.load()) {
            if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr))
                pa_operation_unref(op);
            corked_ = false;
        }
        Pump();
    }

    void Idle() override {
        PulseLock lock(*connection_);
        idle_ = true;
        hungry_.store(true); // whatever comes next is pushed at once
        // A song that follows another comes within milliseconds: only a server that stays without
        // anything to play for a while is told to stop asking.
        idleSince_ = pa_rtclock_now();
        Report();
    }

    bool Lost() const override { return lost_.load() || connection_->Lost(); }

private:
    // Frame numbers: the server counts bytes from the stream's start; we count the frames the
    // source handed out, less what flushes dropped.
    uint64_t Ours(uint64_t serverFrame) const {
        return serverFrame >= base_ ? flushKeep_ + (serverFrame - base_) : flushKeep_;
    }

    std::optional<uint64_t> ServerReadFrame() const {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        pa_usec_t heard = 0;
        if (!timing || !baseKnown_ || pa_stream_get_time(stream_, &heard) < 0)
            return std::nullopt;
        return pa_usec_to_bytes(heard + timing->sink_usec, pa_stream_get_sample_spec(stream_)) / frameBytes_;
    }

    // Fills what the server asked for with what the source has.
    void Pump() {
        if (!source_ || lost_.load())
            return;
        hungry_.store(false);
        bool wrote = false;
        size_t writable = pa_stream_writable_size(stream_);
        while (writable != size_t(-1) && writable >= frameBytes_) {
            void* data = nullptr;
            size_t bytes = writable;
            if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || !data)
                break;
            const int frames = int(bytes / frameBytes_);
            const int got = frames > 0 ? source_->Render(static_cast<float*>(data), frames) : 0;
            if (got == 0) {
                pa_stream_cancel_write(stream_);
                hungry_.store(true);
                break;
            }
            pa_stream_write(stream_, data, size_t(got) * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
            // The server's clock is asked along with the requests it makes while playing, and
            // not at all while it plays nothing.
            if (pa_rtclock_now() >= lastTimingAsk_ + TimingEveryUsec)
                AskTiming();
            sinceFlush_ += uint64_t(got);
            ranDry_ = false;
            wrote = true;
            writable -= size_t(got) * frameBytes_;
            if (got < frames) {
                hungry_.store(true);
                break;
            }
        }
        // The ring ran short: what was written may be all there is (a song's last frames, a
        // short file), and less than the server waits for before it starts.
        if (wrote && hungry_.load())
            if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr))
                pa_operation_unref(op);
        Report();
    }

    // Tells the source what has been heard, and wakes again when it next wants to know.
    void Report() {
        if (!source_)
            return;
        if (!baseKnown_) {
            const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
            if (!timing || timing->write_index_corrupt)
                return;
            const uint64_t written = uint64_t(std::max<int64_t>(0, timing->write_index)) / frameBytes_;
            base_ = written >= sinceFlush_ ? written - sinceFlush_ : 0;
            baseKnown_ = true;
        }
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream_, &usec) < 0)
            return;
        const uint64_t pulled = flushKeep_ + sinceFlush_;
        const uint64_t serverFrame = pa_usec_to_bytes(usec, pa_stream_get_sample_spec(stream_)) / frameBytes_;
        // Once the server ran dry all it was given has gone to the sink: counting it heard now, not
        // a sink's latency later (where the server's clock then stops), lets the next song follow at once.
        heard_ = ranDry_ ? pulled : std::clamp(Ours(serverFrame), heard_, pulled);
        const uint64_t wanted = source_->Heard(heard_);
        if (corked_) {
            pa_context_rttime_restart(connection_->Context(), timer_, PA_USEC_INVALID);
            return;
        }
        if (wanted == 0) {
            pa_context_rttime_restart(connection_->Context(), timer_,
                                      idle_ ? idleSince_ + IdleCorkUsec : PA_USEC_INVALID);
            return;
        }
        pa_usec_t delay = (wanted - std::min(wanted, heard_)) * 1000000 / uint64_t(format_.rate);
        delay = std::max<pa_usec_t>(delay, SoonestReportUsec);
        pa_context_rttime_restart(connection_->Context(), timer_, pa_rtclock_now() + delay);
    }

    void AskTiming() {
        lastTimingAsk_ = pa_rtclock_now();
        if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }

    void Cork() {
        if (corked_ || lost_.load())
            return;
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr))
            pa_operation_unref(op);
        corked_ = true;
    }

    static void OnWrite(pa_stream*, size_t, void* user) { static_cast<PulseOutput*>(user)->Pump(); }
    static void OnLatency(pa_stream*, void* user) { static_cast<PulseOutput*>(user)->Report(); }
    static void OnTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        self->Report();
        if (self->idle_ && self->ranDry_ && pa_rtclock_now() >= self->idleSince_ + IdleCorkUsec)
            self->Cork();
    }
    static void OnState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->lost_.store(true);
        self->connection_->Signal();
    }
    static void OnUnderflow(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        // An underflow the server told of before it had what was written since is not ours.
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        const int64_t at = pa_stream_get_underflow_index(stream);
        if (!timing || timing->write_index_corrupt || at < 0 || at < timing->write_index)
            return;
        self->ranDry_ = true;
        self->hungry_.store(true);
        self->Report();
    }
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    OutputFormat format_;
    size_t frameBytes_ = 8;
    std::atomic<bool> lost_{false};
    std::atomic<bool> hungry_{true}; // the server asked for more than the ring had: the mixer pushes

    // Under the connection's lock.
    OutputSource* source_ = nullptr;
    uint64_t flushKeep_ = 0;  // our number of the first frame written since the last flush
    uint64_t sinceFlush_ = 0; // frames written since then
    uint64_t base_ = 0;       // the server's frame index of flushKeep_
    bool baseKnown_ = true;
    uint64_t heard_ = 0;
    bool corked_ = false;
    bool idle_ = false;
    pa_usec_t idleSince_ = 0;
    pa_usec_t lastTimingAsk_ = 0;
    pa_usec_t lastFlush_ = 0;
    bool ranDry_ = false; // the server has taken all it was given
};

} // namespace

std::unique_ptr<Output> OpenPulseOutput(const std::string& sinkName, int rate) {
    auto output = std::make_unique<PulseOutput>();
    if (!output->Open(sinkName, rate))
        return nullptr;
    return output;
}
