// The exchange with the maker's server, against real HTTP servers on 127.0.0.1.
#include "online/MakerPost.h"
#include "online/PostForm.h"
#include "platform/os/GipError.h"
#include "support/LocalServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server started on a port of its own; the URL of the path the tests post to.
template <class Server> QString StartAt(LocalServer<Server>& server, const char* scheme) {
    // server.Start() returns the port it bound. The path is the one each handler below registers.
    return QStringLiteral("%1://127.0.0.1:%2/gip/check.php").arg(QLatin1String(scheme)).arg(server.Start());
}

// Handlers run on the server's thread, so the test thread reads these fields only while holding
// mutex.
struct Seen {
    std::mutex mutex;
    std::string body;
    std::string contentType;
    std::string connection;
};

// Raises, and says so.
bool Raises(const QString& url, int timeoutMs = 3000) {
    // Any PostForm failure that throws GipError counts. Other exceptions propagate, and a normal
    // reply returns false.
    try {
        PostForm(url, {QStringLiteral("cmd=check")}, timeoutMs);
    } catch (const GipError&) {
        return true;
    }
    return false;
}

// A listening socket on 127.0.0.1 that takes connections one by one, for a test that speaks
// the protocol itself.
class RawListener {
public:
    // The zeroed address has port 0, so bind lets the system choose a free port. getsockname then
    // reads back which one.
    RawListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_, 4);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawListener() { ::close(socket_); }
    // The next connection, or -1 when none comes within 10 s.
    int Accept() const {
        pollfd ready{socket_, POLLIN, 0};
        // poll returns 1 only when a connection is waiting. After 10 s with none, -1 is returned
        // without calling accept.
        return ::poll(&ready, 1, 10000) == 1 ? ::accept(socket_, nullptr, nullptr) : -1;
    }
    int port = 0;

private:
    int socket_ = -1;
};

// What a connection sent within 2 s, up to the end of an HTTP request's body ("x=1" bodies).
std::string ReadRequest(int connection) {
    std::string received;
    char buffer[4096];
    pollfd ready{connection, POLLIN, 0};
    // Reading ends after 2 s of silence, at end of stream or on a read error.
    while (::poll(&ready, 1, 2000) == 1) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, size_t(n));
        const size_t head = received.find("\r\n\r\n");
        // A 0x16 first byte is a TLS handshake record, so nothing more is read. Otherwise reading
        // stops once any byte follows the blank line. For "...\r\n\r\nx=1" with the blank line at
        // h, the size is h+7, more than h+4, so the loop stops. Longer bodies split over reads
        // would be cut short.
        if (received[0] == '\x16' || (head != std::string::npos && received.size() > head + 4))
            break;
    }
    return received;
}

} // namespace

class TestPostForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fields go out in the given order, joined by '&'. Only the first '=' of each field separates
    // name from value. CRLF becomes %0D%0A, é its UTF-8 bytes, and the space, '&' and later '='
    // are escaped. The reply comes back whole, CRLF included.
    void fieldsGoInOrderFormEncoded() {
        LocalServer<httplib::Server> http;
        Seen seen;
        http.server.Post("/gip/check.php",
                         [&seen](const httplib::Request& request, httplib::Response& response) {
                             std::lock_guard lock(seen.mutex);
                             seen.body = request.body;
                             seen.contentType = request.get_header_value("Content-Type");
                             response.set_content("<version>4.5</version>\r\nsecond line", "text/plain");
                         });
        const QString url = StartAt(http, "http");
        const QString reply = PostForm(url,
                                       {QStringLiteral("cmd=check"), QStringLiteral("text=one\r\ntwo"),
                                        QStringLiteral("name=Café & co=1")},
                                       3000);
        QCOMPARE(reply, QStringLiteral("<version>4.5</version>\r\nsecond line"));
        std::lock_guard lock(seen.mutex);
        QCOMPARE(QByteArray::fromStdString(seen.body),
                 QByteArray("cmd=check&text=one%0D%0Atwo&name=Caf%C3%A9%20%26%20co%3D1"));
        QCOMPARE(QByteArray::fromStdString(seen.contentType),
                 QByteArray("application/x-www-form-urlencoded"));
    }

    void anErrorStatusRaisesOverHttp() {
        LocalServer<httplib::Server> http;
        // Only another path has a handler, so the posted path gets a 404.
        http.server.Post("/elsewhere", [](const httplib::Request&, httplib::Response&) {});
        QVERIFY(Raises(StartAt(http, "http"))); // 404 for the path asked
    }

    // Port 0 lets bind pick a free port. It is closed without listen, so nothing accepts on it.
    void noServerRaises() {
        // A port bound a moment ago and closed without ever listening: connecting is refused.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(probe >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        ::close(probe);
        const int port = ntohs(address.sin_port);
        QVERIFY(Raises(QStringLiteral("http://127.0.0.1:%1/gip/check.php").arg(port)));
    }

    void aServerThatNeverAnswersRaisesAfterTheTimeout() {
        LocalServer<httplib::Server> http;
        // The answer comes after 1.5 s, and the 200 ms timeout passed below runs out well before.
        http.server.Post("/gip/check.php", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content("late", "text/plain");
        });
        QVERIFY(Raises(StartAt(http, "http"), 200));
    }

    // Cancelling from another thread ends a call long before its timeouts would.
    void aCancelledCallRaisesSoon() {
        // Declared before http, so it is destroyed after the server. The handler waits up to 300 ×
        // 100 ms = 30 s unless this is set.
        std::atomic<bool> answer{false}; // outlives the server, whose handler reads it
        LocalServer<httplib::Server> http;
        http.server.Post("/gip/check.php", [&answer](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 300 && !answer; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            response.set_content("late", "text/plain");
        });
        const QString url = StartAt(http, "http");
        std::atomic<bool> cancel{false};
        // The flag is raised 300 ms in, far short of the 30 s timeout given to PostForm.
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel = true;
        });
        QElapsedTimer clock;
        clock.start();
        bool raised = false;
        try {
            PostForm(url, {QStringLiteral("cmd=check")}, 30000, &cancel);
        } catch (const GipError&) {
            raised = true;
        }
        const qint64 took = clock.elapsed();
        // Lets the waiting handler return, so the server can be stopped when http goes out of
        // scope.
        answer = true;
        canceller.join();
        QVERIFY(raised);
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
    }

    void anOversizedReplyRaises() {
        LocalServer<httplib::Server> http;
        http.server.Post("/gip/check.php", [](const httplib::Request&, httplib::Response& response) {
            // One byte over MaxReplyBytes.
            response.set_content(std::string(size_t(MaxReplyBytes) + 1, 'x'), "text/plain");
        });
        QVERIFY(Raises(StartAt(http, "http")));
    }

    // TLS is checked: a server whose certificate nobody vouches for gets nothing.
    void anUntrustedCertificateIsRefused() {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        LocalServer<httplib::SSLServer> https(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        QVERIFY(https.server.is_valid());
        bool answered = false;
        https.server.Post("/gip/check.php",
                          [&answered](const httplib::Request&, httplib::Response& response) {
                              answered = true;
                              response.set_content("<version>4.5</version>", "text/plain");
                          });
        QVERIFY(Raises(StartAt(https, "https")));
        // The handshake fails before any request is made, so the handler never runs.
        QVERIFY(!answered);
    }

    // The maker's server is asked over https first; when that fails, over http at the same
    // host and path.
    void theMakerIsAskedOverHttpsFirst() {
        // One listener takes both attempts in turn: first the https one, then plain http on the
        // same port.
        RawListener listener;
        std::string first;
        std::string second;
        std::thread server([&] {
            const int tls = listener.Accept();
            first = ReadRequest(tls);
            ::close(tls); // no TLS spoken here: the https attempt fails
            const int http = listener.Accept();
            second = ReadRequest(http);
            // A minimal reply: status 200, a 2-byte body, and the connection closed afterwards.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
            (void)!::write(http, reply.data(), reply.size());
            ::close(http);
        });
        // PostToMaker takes its host and port from this variable, so both attempts reach the
        // listener.
        qputenv("GIP_SERVER_HOST", "127.0.0.1:" + QByteArray::number(listener.port));
        QString reply;
        // A failure is swallowed so that the variable is still unset and the thread joined. The
        // reply then stays empty and the comparison below fails.
        try {
            reply = PostToMaker(QStringLiteral("/php/check2.php"), {QStringLiteral("x=1")}, 3000);
        } catch (const GipError&) {
        }
        qunsetenv("GIP_SERVER_HOST");
        server.join();
        QCOMPARE(reply, QStringLiteral("OK"));
        QVERIFY(!first.empty());
        QCOMPARE(first[0], '\x16'); // a TLS handshake record
        // rfind(..., 0) == 0 means the request starts with this line: method, path and HTTP/1.1.
        QVERIFY2(second.rfind("POST /php/check2.php HTTP/1.1\r\n", 0) == 0, second.c_str());
        QVERIFY(second.find("Host: 127.0.0.1:" + std::to_string(listener.port) + "\r\n") !=
                std::string::npos);
        // The form body is the last bytes read.
        QVERIFY(second.size() >= 3 && second.compare(second.size() - 3, 3, "x=1") == 0);
    }

    // A value is found only when the whole line is the opening tag, the value and the closing tag,
    // with nothing around them. The tag asked for matches whatever its case, but the line's tags
    // must be in lower case. With two elements, the value runs from the first opening tag to the
    // last closing one.
    void tagValueTakesOneWholeElement_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::newRow("a value") << "<version>1.5</version>"
                                 << "version"
                                 << "1.5";
        QTest::newRow("empty value") << "<version></version>"
                                     << "version"
                                     << "";
        QTest::newRow("the tag asked in capitals") << "<url>a</url>"
                                                   << "URL"
                                                   << "a";
        QTest::newRow("a blank before") << " <version>1.5</version>"
                                        << "version"
                                        << "";
        QTest::newRow("a blank after") << "<version>1.5</version> "
                                       << "version"
                                       << "";
        QTest::newRow("capitals in the line") << "<VERSION>1.5</VERSION>"
                                              << "version"
                                              << "";
        QTest::newRow("an attribute") << "<url x=\"1\">a</url>"
                                      << "url"
                                      << "";
        QTest::newRow("two elements") << "<url>a</url><url>b</url>"
                                      << "url"
                                      << "a</url><url>b";
        QTest::newRow("another tag") << "<result>1</result>"
                                     << "version"
                                     << "";
        QTest::newRow("empty line") << ""
                                    << "version"
                                    << "";
        QTest::newRow("empty tag") << "<>x</>"
                                   << ""
                                   << "";
        QTest::newRow("only an opening tag") << "<url>"
                                             << "url"
                                             << "";
    }
    void tagValueTakesOneWholeElement() {
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QCOMPARE(TagValue(line, tag), value);
    }
};

// The form posting needs no widgets, so a GUI-less core application is enough.
QTEST_GUILESS_MAIN(TestPostForm)
#include "tst_postform.moc"
