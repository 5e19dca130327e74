#include "Transport.h"

#include "BassEngine.h"
#include "PlayerShell.h"
#include "PlayerState.h"
#include "SongSequencer.h"
#include "platform/os/GipError.h"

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

Transport::Transport(PlayerState& state, PlayerShell& shell, BassEngine& engine, SongSequencer& sequencer)
    : state_(state), shell_(shell), engine_(engine), sequencer_(sequencer) {}

// The other engine has no device to act on yet: its commands end with its error.
void Transport::RequireMci() const {
    throw GipError(QStringLiteral("No MCI device open."));
}

void Transport::Play1Click() {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected())
        engine_.YukluSarkiyiCalalim();
    state_.StoppedByUser = false;
}

void Transport::Pause1Click() {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected())
        BASS_ChannelPause(engine_.CurrentStream);
    state_.StoppedByUser = true;
}

void Transport::Stop1Click() {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected()) {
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
    const qint64 index = sequencer_.IndexOf(state_.PlayHistoryList[state_.PlayHistoryList.size() - 2]);
    if (index >= 0)
        sequencer_.SiradakiSarkiCal(index);
}

void Transport::Rewind1Click() {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected()) {
        const double at = positionSeconds(engine_.CurrentStream);
        seekSeconds(engine_.CurrentStream, at - StepSeconds > 0 ? at - StepSeconds : 0);
    }
}

void Transport::FastForward1Click() {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected()) {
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
    if (engine_.SongLength <= 0 || !shell_.BassSelected())
        return;
    const qint64 position = qint64(BASS_ChannelGetPosition(engine_.CurrentStream, BASS_POS_BYTE));
    shell_.SetPositionBar(BarPosition(position, engine_.SongLength));
}

void Transport::TrackBar1Change(int position) {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected())
        BASS_ChannelSetPosition(engine_.CurrentStream,
                                QWORD(qint64(position) * engine_.SongLength / BassEngine::PositionScale),
                                BASS_POS_BYTE);
}

// The other engine opens no device in this version: nothing plays there.
Transport::Status Transport::PlaybackStatus() const {
    if (!shell_.BassSelected() || engine_.CurrentStream == 0)
        return Status::Stopped;
    switch (BASS_ChannelIsActive(engine_.CurrentStream)) {
    case BASS_ACTIVE_PLAYING:
        return Status::Playing;
    case BASS_ACTIVE_PAUSED:
        return Status::Paused;
    default:
        // A song that has just played to its end is followed by the next one at once.
        return state_.StoppedByUser ? Status::Stopped : Status::Playing;
    }
}

qint64 Transport::PositionUs() const {
    if (!shell_.BassSelected())
        return 0;
    return microseconds(positionSeconds(engine_.CurrentStream));
}

qint64 Transport::LengthUs() const {
    if (!shell_.BassSelected() || engine_.SongLength <= 0)
        return 0;
    return microseconds(BASS_ChannelBytes2Seconds(engine_.CurrentStream, QWORD(engine_.SongLength)));
}

void Transport::SetPositionUs(qint64 position) {
    if (shell_.MciSelected())
        RequireMci();
    else if (shell_.BassSelected())
        seekSeconds(engine_.CurrentStream, double(position) / 1e6);
}
