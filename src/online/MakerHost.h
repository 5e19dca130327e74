#pragma once

#include <QString>
#include <QUrl>

// The maker's web server: the build's GIP_SERVER_HOST, or the environment's GIP_SERVER_HOST
// when set (a host, or host:port, e.g. a local server to try the online services against).
// An unconfigured build names a host that never resolves, so it sends nothing anywhere.
QString MakerHost();

// A page of the maker's web site by its path ("/" for the home page), over http.
QUrl MakerPage(const QString& path);
