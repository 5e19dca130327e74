/*
 * Posts a form with libcurl and collects the reply. PostForm builds a fresh easy handle per call,
 * encodes the fields with FormBody, and lets Collect append the reply into a Reply capped at
 * MaxReplyBytes while StopWhenCancelled checks the caller's flag between steps. Failures, the cap
 * and cancellation all leave as GipError. TagValue then reads one tagged value from a line of the
 * reply.
 */
#include "PostForm.h"

#include "platform/os/GipError.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// Deleters for unique_ptr, so the handle and the header list are freed on every return and every
// throw.
struct CurlHandle {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlHeaders {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Reply {
    QByteArray body;
    // Set by Collect, so that hitting the size cap is told apart from curl's generic write error.
    bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const size_t bytes = size * count;
    // E.g. 1,048,000 bytes held plus a 1,000-byte chunk is 1,049,000 > 1,048,576: the transfer
    // stops. Exactly MaxReplyBytes is still accepted.
    if (reply->body.size() + qsizetype(bytes) > MaxReplyBytes) {
        reply->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    reply->body.append(data, qsizetype(bytes));
    return bytes;
}

// Asked between the steps of a transfer, and at least once a second while it waits.
int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Any nonzero return makes libcurl abort the transfer, which PostForm then throws as its
    // error.
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
}

// name=value with both halves percent-encoded, as a form body carries them.
QByteArray FormBody(const QStringList& fields) {
    QByteArray body;
    for (const QString& field : fields) {
        // The split is at the first '=', so "a=b=c" becomes a=b%3Dc; a field with no '=' is sent
        // as a bare name.
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? field : field.left(equals);
        const QString value = equals < 0 ? QString() : field.mid(equals + 1);
        if (!body.isEmpty())
            body += '&';
        // Percent-encoding also covers line breaks and spaces, e.g. "\n" becomes %0A and a space
        // %20.
        body += name.toUtf8().toPercentEncoding();
        if (equals >= 0)
            body += '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}

} // namespace

QString PostForm(const QString& url, const QStringList& fields, int timeoutMs,
                 const std::atomic<bool>* cancel) {
    static std::once_flag once;
    // curl_global_init must not run concurrently, so it runs once for the process, whichever
    // thread posts first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
    if (!curl)
        throw GipError(QStringLiteral("The connection could not be set up."));
    const bool secure = url.startsWith(QLatin1String("https://"));
    const QByteArray address = url.toUtf8();
    // body must live until curl_easy_perform returns, since CURLOPT_POSTFIELDS uses the buffer
    // without copying it.
    const QByteArray body = FormBody(fields);
    Reply reply;
    std::unique_ptr<curl_slist, CurlHeaders> headers;
    if (secure)
        headers.reset(curl_slist_append(nullptr, "Connection: close"));

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl's timeouts from using signals, which a worker thread needs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Connecting may take the timeout, and waiting for the reply the timeout again.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // E.g. timeoutMs 10000 allows 10 s to connect and 20 s for the whole exchange.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 2L * timeoutMs);

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    if (!secure)
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StopWhenCancelled);
        // libcurl takes a void*; StopWhenCancelled only loads the flag through it.
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        // The progress callback is called only when progress meters are switched on.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(c);
    // Checked before the result, which would otherwise only report a write error.
    if (reply.tooLarge)
        throw GipError(QStringLiteral("The server's reply is too large."));
    if (result != CURLE_OK)
        throw GipError(QString::fromUtf8(curl_easy_strerror(result)));
    return QString::fromUtf8(reply.body);
}

QString TagValue(const QString& line, const QString& tag) {
    if (line.isEmpty() || tag.isEmpty())
        return {};
    const QString open = QLatin1Char('<') + tag.toLower() + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag.toLower() + QLatin1Char('>');
    // The size test keeps the opening and closing tags from overlapping, so the length passed to
    // mid is never negative; e.g. "<result>1</result>" with tag "Result" gives "1", and
    // "<result></result>" gives empty.
    if (!line.startsWith(open) || !line.endsWith(close) || line.size() < open.size() + close.size())
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}
