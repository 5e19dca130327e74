#pragma once

#include <atomic>
#include <memory>

struct pa_context;
struct pa_time_event;
struct pa_mainloop_api;
struct pa_threaded_mainloop;

// One connection to a PulseAudio server with libpulse's own thread running its events.
// Thread: any, holding the lock (PulseLock) for every call into libpulse but Connect.
class PulseConnection {
public:
    // Null when no server answers within a couple of seconds; never starts one. timedOut, when
    // given, tells a server that took the connection but never answered from one that is not there.
    static std::unique_ptr<PulseConnection> Connect(const char* clientName, bool* timedOut = nullptr);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* Context() const { return context_; }
    pa_mainloop_api* Api() const;
    void Lock();
    void Unlock();
    // Sleeps until Signal, the lock released meanwhile. Caller: not libpulse's thread.
    void Wait();
    void Signal();
    // The server went away or refused us.
    bool Lost() const { return lost_.load(); }

private:
    PulseConnection() = default;
    static void OnState(pa_context* context, void* user);
    static void OnDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* user);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> lost_{false};
    bool pastDeadline_ = false; // guarded by the loop's lock
};

class PulseLock {
public:
    explicit PulseLock(PulseConnection& connection) : connection_(connection) { connection_.Lock(); }
    ~PulseLock() { connection_.Unlock(); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    PulseConnection& connection_;
};
