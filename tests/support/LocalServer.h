#pragma once

#include <chrono>
#include <httplib.h>
#include <thread>
#include <utility>

// A cpp-httplib server (httplib::Server or httplib::SSLServer) on 127.0.0.1 at a port of its
// own, answering on a thread of its own until it goes.
template <class Server> class LocalServer {
public:
    template <class... Args> explicit LocalServer(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~LocalServer() {
        server.stop();
        if (thread_.joinable())
            thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts it; its port.
    int Start() {
        const int port = server.bind_to_any_port("127.0.0.1");
        // Bound and listening already: a request before the loop runs waits in the queue.
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // stop() does nothing to a loop that has not begun yet, which would then never end.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port;
    }

    Server server;

private:
    std::thread thread_;
};
