/*
 * Posts to the maker's server over https and, if that raises GipError, retries once over http; a
 * second GipError propagates to the caller.
 */
#include "MakerPost.h"

#include "MakerHost.h"
#include "PostForm.h"
#include "platform/os/GipError.h"

QString PostToMaker(const QString& path, const QStringList& fields, int timeoutMs,
                    const std::atomic<bool>* cancel) {
    // Read once, so both attempts go to the same host even if the environment changes between
    // them.
    const QString host = MakerHost();
    try {
        return PostForm(QStringLiteral("https://") + host + path, fields, timeoutMs, cancel);
    } catch (const GipError&) {
        return PostForm(QStringLiteral("http://") + host + path, fields, timeoutMs, cancel);
    }
}
