#pragma once

#include <QString>

// The one section of settings.ini and its keys.
namespace SettingsKeys {
inline const QString Section = QStringLiteral("Settings");
inline const QString SourceDirectory = QStringLiteral("SourceDirectory");
inline const QString Engine = QStringLiteral("Engine");
inline const QString PlayNotifications = QStringLiteral("PlayNotifications");
inline const QString Shuffle = QStringLiteral("Shuffle");
inline const QString LastPlayed = QStringLiteral("LastPlayed");
} // namespace SettingsKeys
