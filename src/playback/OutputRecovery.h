#pragma once

#include <QString>

class AudioDevices;
class BassEngine;
class PlayerShell;
class QTimer;
struct PlayerState;

// Keeps sound coming when the output changes under the player: the once-a-second watch on the
// system's default output, suspend and resume, and the device the user picks in "Play
// Devices". Each ends in the same reload: the library opened anew and the current song loaded
// again from its beginning, playing unless the user had paused or stopped it.
// Thread: the GUI thread.
class OutputRecovery {
public:
    OutputRecovery(PlayerState& state, PlayerShell& shell, BassEngine& engine, AudioDevices& devices,
                   QTimer& watch, QString& defaultDeviceName);

    // The watch: a new default output (or the chosen one gone) reloads the BASS engine; an
    // output lost and listed again reloads either engine, since both play through the library.
    void TimerDetectAudioPlugTimer();
    // The system goes to sleep (true) or has woken up (false).
    void PrepareForSleep(bool sleeping);
    // "OK" in "Play Devices": entry 0 is "System Default", entry n device n of the list, whose
    // name is given. A device chosen is kept until "System Default" is chosen or it goes away.
    void ChooseDevice(int entry, const QString& name);
    QString ChosenDevice() const { return chosen_; }

private:
    void Reload();
    int DeviceNumber() const; // of the chosen device, or -1 for the system's default

    PlayerState& state_;
    PlayerShell& shell_;
    BassEngine& engine_;
    AudioDevices& devices_;
    QTimer& watch_;
    QString& defaultDeviceName_;
    QString chosen_; // empty: the system's default is followed
};
