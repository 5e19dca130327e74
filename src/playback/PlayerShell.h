#pragma once

#include "DspEffects.h"

#include <QString>

// What the playback core needs of the windows around it: the menu's check marks, the tray
// icon, the control window. The application implements it; tests use a fake. Texts may hold
// file names with bytes that are not UTF-8 (FileNames.h): the windows show them readably.
class PlayerShell {
public:
    virtual ~PlayerShell() = default;

    virtual bool ShuffleChecked() const = 0;
    virtual bool NotificationsOn() const = 0;           // "ON" under "Play Notifications"
    virtual bool BassSelected() const = 0;              // "Bass (Recommended)" marked
    virtual bool MciSelected() const = 0;               // "MPlayer" marked
    virtual void MarkEngine(bool mci) = 0;              // sets both engine marks
    virtual bool EffectMarked(Effect effect) const = 0; // under "DSP Effects"

    // The tray icon: an empty balloon text takes down a balloon that is showing.
    virtual void SetBalloonText(const QString& text) = 0;
    virtual void ShowBalloon() = 0;
    virtual void SetTrayHint(const QString& hint) = 0;

    // The control window.
    virtual QString FavoritesCaption() const = 0;
    virtual void SetFavoritesCaption(const QString& caption) = 0;
    virtual QString ControlCaption() const = 0;
    virtual void SetControlCaption(const QString& caption) = 0;
    virtual void SetSourceHint(const QString& folder) = 0;
    // Moves the position bar without seeking.
    virtual void ResetPositionBar(int maximum) = 0;
    virtual void SetPositionBar(int position) = 0;

    // Arms the one-shot timer whose end resumes at the stored song.
    virtual void ArmTimerPlay() = 0;
};
