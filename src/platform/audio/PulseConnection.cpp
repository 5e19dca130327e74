/*
 * Opens one connection to a PulseAudio server and starts libpulse's threaded main loop. It then
 * waits, under the loop's lock, until the context is ready, fails, or a two-second timer runs out.
 * The state callback marks the connection lost on any bad state, and it wakes any waiter. The
 * timer callback does the same for the deadline. The destructor stops the loop thread before it
 * tears down the context.
 */
#include "PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace {
// A server that takes the connection but never answers must not hold the caller (the device
// watch asks on the GUI thread).
constexpr pa_usec_t ConnectDeadline = 2 * PA_USEC_PER_SEC;
} // namespace

std::unique_ptr<PulseConnection> PulseConnection::Connect(const char* clientName, bool* timedOut) {
    if (timedOut)
        *timedOut = false;
    // Each early return destroys c, and its destructor frees whatever was created so far.
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_)
        return nullptr;
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName);
    if (!c->context_)
        return nullptr;
    pa_context_set_state_callback(c->context_, &PulseConnection::OnState, c.get());
    // The no-autospawn flag means a missing server is never started here.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(c->loop_) < 0)
        return nullptr;
    // The loop thread is already running, so pastDeadline_ and the state are read under its lock.
    // Wait releases the lock while it sleeps. The lock is declared after c, so it is released
    // before c is destroyed on a failed return.
    PulseLock lock(*c);
    pa_mainloop_api* api = c->Api();
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), ConnectDeadline);
    // When the timer fires on the loop thread, OnDeadline sets pastDeadline_ and signals, which
    // ends the loop below.
    pa_time_event* deadline = api->time_new(api, &when, &PulseConnection::OnDeadline, c.get());
    bool ready = false;
    while (!c->pastDeadline_) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        ready = state == PA_CONTEXT_READY;
        // A failed or terminated context ends the wait at once, without waiting for the deadline.
        if (ready || !PA_CONTEXT_IS_GOOD(state))
            break;
        c->Wait();
    }
    // The timer is freed before returning, so it cannot fire on a connection that has been handed
    // out or destroyed.
    if (deadline)
        api->time_free(deadline);
    if (timedOut)
        *timedOut = c->pastDeadline_ && !ready;
    if (ready)
        return c;
    return nullptr;
}

void PulseConnection::OnDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    self->pastDeadline_ = true;
    self->Signal();
}

PulseConnection::~PulseConnection() {
    // The loop is stopped first, so no callback runs while the context is torn down.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        // The callback is cleared before disconnecting, so the resulting state change never
        // reaches OnState on an object being destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

pa_mainloop_api* PulseConnection::Api() const {
    return pa_threaded_mainloop_get_api(loop_);
}

void PulseConnection::Lock() {
    pa_threaded_mainloop_lock(loop_);
}

void PulseConnection::Unlock() {
    pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::Wait() {
    pa_threaded_mainloop_wait(loop_);
}

void PulseConnection::Signal() {
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseConnection::OnState(pa_context* context, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    // lost_ is never reset: a lost connection stays lost.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        self->lost_.store(true);
    self->Signal();
}
