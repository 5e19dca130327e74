#pragma once

#include "LocalServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <atomic>
#include <mutex>

// The maker's web server played over plain http on 127.0.0.1. While it lives GIP_SERVER_HOST
// names it, so the program's https attempt fails and its http fallback reaches it. It answers
// every POST with the reply set and records each request's path and body.
class MakerServer {
public:
    MakerServer();
    ~MakerServer();

    void SetReply(const QByteArray& reply);
    // While held, requests wait (up to half a minute) before they are answered.
    void Hold(bool held);

    struct Request {
        QByteArray path;
        QByteArray body;
    };
    QList<Request> Requests() const;         // answered ones
    int Arrived() const { return arrived_; } // answered or held
    // The fields of a form body, decoded, in order ("name=value").
    static QStringList Fields(const QByteArray& body);

    int port = 0;

private:
    mutable std::mutex mutex_;
    QByteArray reply_;
    QList<Request> requests_;
    std::atomic<bool> held_{false};
    std::atomic<int> arrived_{0};
    LocalServer<httplib::Server> http_; // last: stops before the rest goes
};
