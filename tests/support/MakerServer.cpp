/*
 * Runs the server's handler on its own thread. The handler counts each arrival, spins while held
 * for up to 300 × 100 ms, then records the request under the mutex and answers with the reply. The
 * destructor drops the hold, so waiting handlers finish before http_, destroyed first as the last
 * member, stops.
 */
#include "MakerServer.h"

#include <QUrl>
#include <chrono>

MakerServer::MakerServer() {
    // A TLS greeting holds no request line; giving up on it soon fails the https attempt fast.
    http_.server.set_read_timeout(0, 300000);
    http_.server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        ++arrived_;
        for (int i = 0; i < 300 && held_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(mutex_);
        requests_.append({QByteArray::fromStdString(request.path), QByteArray::fromStdString(request.body)});
        response.set_content(reply_.toStdString(), "text/html");
    });
    port = http_.Start();
    // Set only after Start has returned the port.
    qputenv("GIP_SERVER_HOST", "127.0.0.1:" + QByteArray::number(port));
}

MakerServer::~MakerServer() {
    // Lets held handlers return, so stopping the server does not wait out their 30 s.
    held_ = false;
    qunsetenv("GIP_SERVER_HOST");
}

void MakerServer::SetReply(const QByteArray& reply) {
    std::lock_guard lock(mutex_);
    reply_ = reply;
}

void MakerServer::Hold(bool held) {
    held_ = held;
}

QList<MakerServer::Request> MakerServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

QStringList MakerServer::Fields(const QByteArray& body) {
    QStringList fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Splits at the first '=', so any later '=' stays in the value.
        fields.append(QUrl::fromPercentEncoding(pair.left(equals)) + QLatin1Char('=') +
                      QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return fields;
}
