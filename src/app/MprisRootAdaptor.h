#pragma once

#include "app/MprisService.h"

#include <QDBusAbstractAdaptor>

// org.mpris.MediaPlayer2: who the player is, and the two commands on the program itself.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    MprisRootAdaptor(MprisService* service, const MprisService::Links& links,
                     const MprisService::Identity& identity);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return identity_.name; }
    QString DesktopEntry() const { return identity_.desktopEntry; }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return identity_.mimeTypes; }

public Q_SLOTS:
    // Shows the control window, as a click on the tray icon does.
    void Raise();
    // "Exit".
    void Quit();

private:
    const MprisService::Links& links_;
    const MprisService::Identity identity_;
};
