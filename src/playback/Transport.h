#pragma once

#include <QtGlobal>

class BassEngine;
class MciDevice;
class PlayerShell;
class SongSequencer;
struct PlayerState;

// Play, Pause, Stop, Next, Previous, Rewind, Fast-Forward, and the position bar that follows
// the song and seeks when the user moves it. Thread: the GUI thread.
class Transport {
public:
    static constexpr double StepSeconds = 10.0;
    static constexpr int StepMilliseconds = 10000; // the same step in the MCI engine

    // The MCI engine's commands raise the device's "No MCI device open" when no file is open;
    // the command ends there.
    Transport(PlayerState& state, PlayerShell& shell, BassEngine& engine, MciDevice& mp,
              SongSequencer& sequencer);

    void Play1Click();
    void Pause1Click();
    void Stop1Click();
    void Next1Click();
    void Previous1Click();
    void Rewind1Click();
    void FastForward1Click();

    // Every 100 ms: the bar shows where the song is, without seeking.
    void TimerTrackBarTimer();
    // The user moved the bar.
    void TrackBar1Change(int position);

    // pos × 50 / length, rounded to the nearest whole number, halves to even.
    static int BarPosition(qint64 position, qint64 length);

    // What the loaded song is doing, for the desktop's media controls.
    enum class Status { Stopped, Playing, Paused };
    Status PlaybackStatus() const;
    // Where the loaded song is and how long it is, in microseconds; 0 when not known.
    qint64 PositionUs() const;
    qint64 LengthUs() const;
    // Moves the song to any place as the position bar does: BASS leaves it playing or paused,
    // MCI plays on from there.
    void SetPositionUs(qint64 position);

private:
    PlayerState& state_;
    PlayerShell& shell_;
    BassEngine& engine_;
    MciDevice& mp_;
    SongSequencer& sequencer_;
};
