#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

// Sends form fields ("name=value", in order; a value may hold line breaks) to a URL as an
// application/x-www-form-urlencoded POST in UTF-8 and returns the reply's body. One new
// connection per call, closed after it; the timeout applies to connecting and again to waiting
// for the reply. Over https the peer's certificate and name are checked and the reply's status
// is not looked at; over http an error status raises. Raises GipError when the exchange fails
// or the reply is larger than MaxReplyBytes. Thread: any; calls keep nothing between them.
// Setting *cancel from another thread makes a call under way raise within about a second, so
// the owner of a worker that posts can end it without waiting out the timeouts.
QString PostForm(const QString& url, const QStringList& fields, int timeoutMs,
                 const std::atomic<bool>* cancel = nullptr);

constexpr qsizetype MaxReplyBytes = 1 << 20;

// The value of a reply line that is exactly <tag>value</tag> (tag in lower case, nothing
// before or after), else empty.
QString TagValue(const QString& line, const QString& tag);
