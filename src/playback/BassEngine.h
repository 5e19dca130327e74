#pragma once

#include "DspEffects.h"
#include "platform/audio/Bass.h"
#include "platform/audio/SyncRelay.h"

#include <QObject>

class Dialogs;
class IniFile;
class MciEngine;
class PlayerShell;
struct PlayerState;

// Loads the chosen song into the selected sound engine (this one, or the MCI engine it hands
// over to), starts it, and tells when it has played to its end. Holds one stream at a time:
// each load replaces (and frees) the last.
// Thread: the GUI thread; only the end procedure runs on the audio library's thread, and it
// does nothing but hand the end over.
class BassEngine : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 PositionScale = 50;
    static constexpr DWORD OutputRate = 44100; // what the library is opened at; the device may differ

    BassEngine(PlayerState& state, PlayerShell& shell, IniFile& settings, Dialogs& dialogs, MciEngine& mci,
               QObject* parent = nullptr);
    ~BassEngine() override;

    HSTREAM CurrentStream = 0;
    qint64 SongLength = 0; // bytes, or milliseconds in the MCI engine; zero or negative when unknown

    // Loads CurrentFile into the selected engine, and plays it when CalmayaBasla is true.
    // The BASS engine raises nothing; the other engine raises when it cannot load the file.
    void GoreveBasla(bool CalmayaBasla);
    // Starts CurrentStream with the marked effects and its end notification (once per stream).
    void YukluSarkiyiCalalim();

    // The effects: loading one switches to this engine first (they act only here), and the
    // handlers follow the effect's menu mark, which the menu has already flipped.
    DspEffects Effects;
    void EffectLoad(Effect effect);
    void EffectUnload(Effect effect);
    void EffectExecute(Effect effect);

    // The engine switch and the hidden manual entries of the menu.
    void Bass1Click();
    void MPlayer1Click();
    void LoadBass1Click();
    void UnloadBass1Click();

Q_SIGNALS:
    // CurrentStream played to its natural end.
    void SongEnded();

private:
    void LoadInBass(bool play);

    PlayerState& state_;
    PlayerShell& shell_;
    IniFile& settings_;
    Dialogs& dialogs_;
    MciEngine& mci_;
    SyncRelay ends_; // the end procedure's way to the GUI thread
    bool endSyncSet_ = false;
};

// The extension of a path's file name, from its last ".", with A to Z in lower case; empty
// when the name has no dot.
QString LowerCaseExtension(const QString& path);
