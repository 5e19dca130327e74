#pragma once

#include <QString>

// The application's title: the name on its windows' task entries and the tray icon's first tooltip.
inline QString ApplicationTitle() {
    return QStringLiteral("Gip Music Player");
}
