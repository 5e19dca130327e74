#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>

struct MainMenu;
struct PlayerState;
class MprisPlayerAdaptor;
class QSlider;
class Transport;

// The player as the desktop's media controls, media keys, lock screens and playerctl see it
// (MPRIS 2): the object /org/mpris/MediaPlayer2 with its two interfaces, offered on the session
// bus as org.mpris.MediaPlayer2.gipmusicplayer, or under a name of this process's own while
// another copy holds that one. Every command runs the menu's own entry, so the player acts as if
// the user had clicked. What the interfaces show is read afresh every few tenths of a second and
// after each command, and every change is announced with PropertiesChanged.
// Thread: the GUI thread.
class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr int RefreshMs = 200;

    // What the interfaces work on. All of it outlives the service.
    struct Links {
        const PlayerState* state = nullptr;
        const MainMenu* menu = nullptr;
        QSlider* volumeBar = nullptr;         // the control window's, levels 0 to its maximum
        const QSlider* positionBar = nullptr; // a move by the user is a seek
        const Transport* transport = nullptr; // what the song does, where it is
        std::function<void()> raise;          // shows the control window, as a tray click does
        // Moves the song to a place in microseconds; a failure is shown as a command's is.
        std::function<void(qint64)> seek;
    };
    // How the player names itself to the desktop.
    struct Identity {
        QString name;         // "Gip Music Player"
        QString desktopEntry; // the desktop entry's file name without ".desktop"
        QStringList mimeTypes;
    };

    static const QString ObjectPath;
    static const QString BaseServiceName;

    MprisService(const Links& links, const Identity& identity, QDBusConnection bus,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // The bus name the player is offered under; empty when it could not be offered.
    QString ServiceName() const { return serviceName_; }

    // Announces what changed since the last look.
    void Refresh();
    // Ends the D-Bus call being served with an error.
    void Refuse(const QString& errorName, const QString& text);

private:
    QVariantMap PlayerProperties() const;

    const Links links_; // the adaptors work on this copy
    QDBusConnection bus_;
    MprisPlayerAdaptor* player_ = nullptr;
    QString serviceName_;
    QVariantMap shown_; // the player's properties as last announced
    QTimer refresh_;
};
