#pragma once

#include <QGuiApplication>

// Whether the program runs without a screen (the offscreen or minimal platform): no window
// can be seen there, and no notification area will ever start.
inline bool ScreenlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
