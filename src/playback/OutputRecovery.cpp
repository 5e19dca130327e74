#include "OutputRecovery.h"

#include "BassEngine.h"
#include "OutputDevices.h"
#include "PlayerShell.h"
#include "PlayerState.h"

#include <QTimer>

OutputRecovery::OutputRecovery(PlayerState& state, PlayerShell& shell, BassEngine& engine,
                               AudioDevices& devices, QTimer& watch, QString& defaultDeviceName)
    : state_(state), shell_(shell), engine_(engine), devices_(devices), watch_(watch),
      defaultDeviceName_(defaultDeviceName) {}

void OutputRecovery::Reload() {
    devices_.Open(DeviceNumber());
    engine_.GoreveBasla(!state_.StoppedByUser);
}

int OutputRecovery::DeviceNumber() const {
    if (chosen_.isEmpty())
        return -1;
    const qsizetype at = devices_.Names().indexOf(chosen_);
    return at < 0 ? -1 : int(at) + 1;
}

void OutputRecovery::TimerDetectAudioPlugTimer() {
    // A sound server that went away and came back between two looks shows the same names, but
    // the output stays silent until it is opened anew. Until devices are listed again there is
    // nothing to open, and the user's choice waits with the rest.
    if (devices_.OutputLost()) {
        const QString name = devices_.FirstName();
        if (name.isEmpty())
            return;
        if (!chosen_.isEmpty() && !devices_.Names().contains(chosen_))
            chosen_.clear();
        defaultDeviceName_ = chosen_.isEmpty() ? name : chosen_;
        Reload();
        return;
    }
    if (!chosen_.isEmpty()) {
        // The user's device is kept while it is there; once it goes, the default is followed.
        if (devices_.Names().contains(chosen_))
            return;
        chosen_.clear();
    }
    const QString name = devices_.FirstName();
    if (name == defaultDeviceName_)
        return;
    defaultDeviceName_ = name;
    // With MPlayer only the name is taken, so its song does not start over; the sound server
    // itself moves an output opened on its default.
    if (shell_.BassSelected())
        Reload();
}

void OutputRecovery::PrepareForSleep(bool sleeping) {
    if (sleeping) {
        watch_.stop();
        devices_.Free();
        return;
    }
    // The watch comes back even when the reload fails (the other engine may raise), so later
    // device changes are still followed.
    watch_.start();
    Reload();
}

void OutputRecovery::ChooseDevice(int entry, const QString& name) {
    if (entry <= 0) {
        if (chosen_.isEmpty())
            return; // already following the system's default
        chosen_.clear();
        defaultDeviceName_ = devices_.FirstName();
    } else {
        chosen_ = name;
        defaultDeviceName_ = name;
    }
    // Both engines play through the library's output: the choice is heard in either.
    Reload();
}
