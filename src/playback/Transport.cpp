#include "Transport.h"

#include "BassEngine.h"
#include "PlayerShell.h"
#include "PlayerState.h"
#include "SongSequencer.h"
#include "platform/mci/MciDevice.h"

#include <cmath>

namespace {
double positionSeconds(HSTREAM s) {
    return BASS_ChannelBytes2Seconds(s, BASS_ChannelGetPosition(s, BASS_POS_BYTE));
}
void seekSeconds(HSTREAM s, double seconds) {
    BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, seconds), BASS_POS_BYTE);
}
// The library's failure values are negative: no place, no length.
qint64 microseconds(double seconds) {
    return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
}
} // namespace

Transport::Transport(PlayerState& state, PlayerShell& shell, BassEngine& engine, MciDevice& mp,
                     SongSequencer& sequencer)
    : state_(state), shell_(shell), engine_(engine), mp_(mp), sequencer_(sequencer) {}

void Transport::Play1Click() {
    if (shell_.MciSelected())
        mp_.Play();
    else if (shell_.BassSelected())
        engine_.YukluSarkiyiCalalim();
    state_.StoppedByUser = false;
}

void Transport::Pause1Click() {
    if (shell_.MciSelected())
        mp_.Pause();
    else if (shell_.BassSelected())
        BASS_ChannelPause(engine_.CurrentStream);
    state_.StoppedByUser = true;
}

void Transport::Stop1Click() {
    if (shell_.MciSelected()) {
        // The same file stands open again at its beginning, not playing.
        mp_.Stop();
        mp_.Close();
        mp_.Open();
    } else if (shell_.BassSelected()) {
        BASS_ChannelStop(engine_.CurrentStream);
        BASS_ChannelSetPosition(engine_.CurrentStream, 0, BASS_POS_BYTE);
    }
    state_.StoppedByUser = true;
}

void Transport::Next1Click() {
    sequencer_.SiradakiSarkiCal(-1);
}

void Transport::Previous1Click() {
    if (state_.PlayHistoryList.size() < 2)
        return;
    const qint64 index = sequencer_.IndexOf(state_.PlayHistoryList.at(state_.PlayHistoryList.size() - 2));
    if (index >= 0)
        sequencer_.SiradakiSarkiCal(index);
}

void Transport::Rewind1Click() {
    if (shell_.MciSelected()) {
        // Pause pauses a playing song and resumes a paused one; either way it plays on after the seek.
        mp_.Pause();
        if (mp_.Position() - StepMilliseconds > 0)
            mp_.SetPosition(mp_.Position() - StepMilliseconds);
        else
            mp_.SetPosition(0);
        mp_.Play();
    } else if (shell_.BassSelected()) {
        const double at = positionSeconds(engine_.CurrentStream);
        seekSeconds(engine_.CurrentStream, at - StepSeconds > 0 ? at - StepSeconds : 0);
    }
}

void Transport::FastForward1Click() {
    if (shell_.MciSelected()) {
        mp_.Pause();
        if (qint64(mp_.Length()) > qint64(mp_.Position()) + StepMilliseconds) {
            mp_.SetPosition(mp_.Position() + StepMilliseconds);
            mp_.Play();
        } else {
            sequencer_.SiradakiSarkiCal(-1);
        }
    } else if (shell_.BassSelected()) {
        const HSTREAM s = engine_.CurrentStream;
        const double at = positionSeconds(s);
        if (at + StepSeconds < BASS_ChannelBytes2Seconds(s, BASS_ChannelGetLength(s, BASS_POS_BYTE)))
            seekSeconds(s, at + StepSeconds);
        else
            sequencer_.SiradakiSarkiCal(-1);
    }
}

int Transport::BarPosition(qint64 position, qint64 length) {
    const long double exact = (long double)(position * BassEngine::PositionScale) / (long double)length;
    return int(std::nearbyint(exact)); // the default rounding mode takes halves to even
}

void Transport::TimerTrackBarTimer() {
    if (engine_.SongLength <= 0)
        return;
    qint64 position = 0;
    if (shell_.BassSelected())
        position = qint64(BASS_ChannelGetPosition(engine_.CurrentStream, BASS_POS_BYTE));
    else if (shell_.MciSelected() && mp_.IsOpen())
        position = mp_.Position();
    else
        return; // a load that failed left no device: the bar keeps its place
    shell_.SetPositionBar(BarPosition(position, engine_.SongLength));
}

void Transport::TrackBar1Change(int position) {
    const qint64 target = qint64(position) * engine_.SongLength / BassEngine::PositionScale;
    if (shell_.MciSelected()) {
        // A paused or stopped song plays on from the new place.
        mp_.SetPosition(int(quint32(target)));
        mp_.Play();
    } else if (shell_.BassSelected()) {
        BASS_ChannelSetPosition(engine_.CurrentStream, QWORD(target), BASS_POS_BYTE);
    }
}

Transport::Status Transport::PlaybackStatus() const {
    DWORD active = BASS_ACTIVE_STOPPED;
    if (shell_.MciSelected()) {
        if (!mp_.IsOpen())
            return Status::Stopped;
        active = mp_.GetMode() == MciDevice::Mode::Playing  ? BASS_ACTIVE_PLAYING
                 : mp_.GetMode() == MciDevice::Mode::Paused ? BASS_ACTIVE_PAUSED
                                                            : BASS_ACTIVE_STOPPED;
    } else if (shell_.BassSelected() && engine_.CurrentStream != 0) {
        active = BASS_ChannelIsActive(engine_.CurrentStream);
    } else {
        return Status::Stopped;
    }
    switch (active) {
    case BASS_ACTIVE_PLAYING:
        return Status::Playing;
    case BASS_ACTIVE_PAUSED:
        return Status::Paused;
    default:
        // A song that has just played to its end is followed by the next one at once.
        return state_.StoppedByUser ? Status::Stopped : Status::Playing;
    }
}

// The MCI engine counts in milliseconds, the other in bytes of its stream.
qint64 Transport::PositionUs() const {
    if (shell_.MciSelected())
        return mp_.IsOpen() ? qint64(mp_.Position()) * 1000 : 0;
    if (!shell_.BassSelected())
        return 0;
    return microseconds(positionSeconds(engine_.CurrentStream));
}

qint64 Transport::LengthUs() const {
    if (engine_.SongLength <= 0)
        return 0;
    if (shell_.MciSelected())
        return engine_.SongLength * 1000;
    if (!shell_.BassSelected())
        return 0;
    return microseconds(BASS_ChannelBytes2Seconds(engine_.CurrentStream, QWORD(engine_.SongLength)));
}

void Transport::SetPositionUs(qint64 position) {
    if (shell_.MciSelected()) {
        // As a move of the position bar: the song plays on from the new place.
        mp_.SetPosition(int(position / 1000));
        mp_.Play();
    } else if (shell_.BassSelected()) {
        seekSeconds(engine_.CurrentStream, double(position) / 1e6);
    }
}
