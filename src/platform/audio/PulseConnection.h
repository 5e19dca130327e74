#pragma once

#include <atomic>
#include <memory>

struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;

// One connection to a PulseAudio server with libpulse's own thread running its events.
// Thread: any, holding the lock (PulseLock) for every call into libpulse but Connect.
class PulseConnection {
public:
    // Null when no server answers; never starts one.
    static std::unique_ptr<PulseConnection> Connect(const char* clientName);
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

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> lost_{false};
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
