#pragma once

#include "app/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class QAction;

// org.mpris.MediaPlayer2.Player: the transport, the song playing, the volume and the shuffle
// mark. Commands run the menu's entries (Play, Pause, Next, ...), the volume moves the control
// window's volume bar and Shuffle toggles the menu's mark, so each acts and is stored exactly as
// the user's click would be. The player plays its list round and round, at one speed: the loop
// status is "Playlist" and cannot be set, the rate is 1. With no song list yet, every command
// has no effect.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    // Read-only on purpose: a write is refused with an error, as nothing else can be looped.
    Q_PROPERTY(QString LoopStatus READ LoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanControl)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    MprisPlayerAdaptor(MprisService* service, const MprisService::Links& links);

    // The track id of the song chosen last: a new one for every song started in this run, the
    // same file again included.
    QDBusObjectPath TrackId() const;

    QString PlaybackStatus() const;
    QString LoopStatus() const { return QStringLiteral("Playlist"); }
    double Rate() const { return 1.0; }
    // A rate of 0 asks for a pause; the player knows no other rate than 1.
    void SetRate(double rate);
    bool Shuffle() const;
    void SetShuffle(bool on);
    QVariantMap Metadata() const;
    // The volume bar's level as a part of its top level, and back to the nearest level.
    double Volume() const;
    void SetVolume(double volume);
    qlonglong Position() const;
    bool CanControl() const;

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // Relative, in microseconds: before the start goes to the start, past the end to the next song.
    void Seek(qlonglong offset);
    // Absolute, in microseconds; ignored for a song other than the one playing, or off its length.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    // The song's place jumped: a seek, a rewind, a move of the position bar, a restart.
    void Seeked(qlonglong position);

private:
    // Runs a menu entry as a click would, and shows the outcome at once.
    void Run(QAction* entry);
    void AfterSeek();

    MprisService* service_;
    const MprisService::Links& links_;
};
