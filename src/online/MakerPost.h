#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

// Posts form fields to a path on the maker's server: over https first and, when that attempt
// raises, once more over plain http to the same host and path. Returns the reply of the
// attempt that got one; raises GipError when both fail. Thread: any (see PostForm).
QString PostToMaker(const QString& path, const QStringList& fields, int timeoutMs,
                    const std::atomic<bool>* cancel = nullptr);
