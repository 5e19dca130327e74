/*
 * Keeps one process-wide watch on the sound server's sinks over a connection of its own. It
 * subscribes to sink and server events, and each event asks again for the server info (the default
 * sink) and the sink list. Those answers rebuild the cached list on libpulse's thread, under its
 * lock. Read copies that cache under the same lock and marks the default sink. When the connection
 * is missing or lost, Read reconnects, spacing its tries apart. pending_ counts the answers still
 * awaited, and again_ folds any events that arrive during a refresh into one follow-up refresh.
 */
#include "PulseDevices.h"

#include "PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <mutex>

namespace {

class SinkWatch {
public:
    // mutex_ serialises the connection's life. The copy itself is taken under libpulse's lock,
    // because the callbacks write sinks_ on libpulse's thread.
    bool Read(std::vector<PulseSink>& sinks) {
        std::lock_guard lock(mutex_);
        if (!connection_ || connection_->Lost()) {
            // A frozen server costs each try its whole deadline, so it is tried less often.
            const auto pause = hung_ ? std::chrono::seconds(10) : std::chrono::seconds(1);
            // lastTry_ is set after Reconnect returns, so the pause counts from the end of a try:
            // a frozen server costs its 2 s deadline, then 10 s of waiting.
            if (tried_ && std::chrono::steady_clock::now() - lastTry_ < pause)
                return false;
            tried_ = true;
            Reconnect();
            lastTry_ = std::chrono::steady_clock::now();
            if (!connection_)
                return false;
        }
        PulseLock pulse(*connection_);
        sinks = sinks_;
        for (PulseSink& sink : sinks)
            sink.isDefault = sink.name == defaultSink_;
        return true;
    }

    bool Hung() {
        std::lock_guard lock(mutex_);
        return hung_;
    }

private:
    void Reconnect() {
        // The old connection is destroyed first, stopping its thread, before a new one registers
        // callbacks with the same this.
        connection_.reset();
        connection_ = PulseConnection::Connect("Gip Music Player device watch", &hung_);
        if (!connection_)
            return;
        PulseLock pulse(*connection_);
        pa_context* context = connection_->Context();
        pa_context_set_subscribe_callback(context, &SinkWatch::OnEvent, this);
        if (pa_operation* op = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(op);
        // The first answer is waited for, so the first question gets the list.
        pending_ = 0;
        Refresh();
        // pending_ goes 0 → 2; OnServer brings it to 1 and the end of the sink list to 0, which
        // signals. The loop also ends if the connection is lost.
        while (pending_ > 0 && !connection_->Lost())
            connection_->Wait();
    }

    // Asks the server again. Caller: libpulse's lock held.
    void Refresh() {
        pa_context* context = connection_->Context();
        // The list is rebuilt from empty on each refresh.
        fresh_.clear();
        // Each request that fails to start takes its count back, so pending_ counts only answers
        // that will come.
        pending_ += 2;
        if (pa_operation* op = pa_context_get_server_info(context, &SinkWatch::OnServer, this))
            pa_operation_unref(op);
        else
            --pending_;
        if (pa_operation* op = pa_context_get_sink_info_list(context, &SinkWatch::OnSink, this))
            pa_operation_unref(op);
        else
            --pending_;
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* user) {
        auto* self = static_cast<SinkWatch*>(user);
        // While a refresh is in flight, any number of events lead to just one more refresh after
        // it.
        if (self->pending_ == 0)
            self->Refresh();
        else
            self->again_ = true;
    }

    static void OnServer(pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<SinkWatch*>(user);
        self->defaultSink_ = info && info->default_sink_name ? info->default_sink_name : "";
        self->Answered();
    }

    static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* self = static_cast<SinkWatch*>(user);
        // libpulse calls once per sink, then once more with eol nonzero. Only that last call
        // replaces sinks_, so a reader never sees a partial list.
        if (eol == 0 && info) {
            self->fresh_.push_back(
                {info->name ? info->name : "", info->description ? info->description : "", false});
            return;
        }
        self->sinks_ = self->fresh_;
        self->Answered();
    }

    void Answered() {
        // Only when both answers are in is the waiter woken and a queued refresh started.
        if (--pending_ > 0)
            return;
        connection_->Signal();
        if (again_) {
            again_ = false;
            Refresh();
        }
    }

    std::mutex mutex_; // the connection's life
    std::unique_ptr<PulseConnection> connection_;
    bool tried_ = false;
    bool hung_ = false; // the last try found a server that never answered
    std::chrono::steady_clock::time_point lastTry_;

    // libpulse's lock.
    std::vector<PulseSink> sinks_;
    std::vector<PulseSink> fresh_;
    std::string defaultSink_;
    int pending_ = 0;
    bool again_ = false;
};

} // namespace

namespace {
SinkWatch& TheWatch() {
    // Kept to the process's end: its libpulse thread must not outlive it at exit.
    static SinkWatch* watch = new SinkWatch;
    return *watch;
}
} // namespace

bool ReadPulseSinks(std::vector<PulseSink>& sinks) {
    return TheWatch().Read(sinks);
}

bool PulseServerHung() {
    return TheWatch().Hung();
}
