#include "BassEngine.h"

#include "playback/SettingsKeys.h"

#include "MciEngine.h"
#include "PlayerShell.h"
#include "PlayerState.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/Dialogs.h"

QString LowerCaseExtension(const QString& path) {
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension = dot < 0 ? QString() : name.mid(dot);
    for (QChar& c : extension)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return extension;
}

BassEngine::BassEngine(PlayerState& state, PlayerShell& shell, IniFile& settings, Dialogs& dialogs,
                       MciEngine& mci, QObject* parent)
    : QObject(parent), state_(state), shell_(shell), settings_(settings), dialogs_(dialogs), mci_(mci) {
    // An end that arrives after the player has moved on belongs to a stream nobody plays.
    connect(&ends_, &SyncRelay::Ended, this, [this](HSYNC, DWORD stream) {
        if (stream != 0 && stream == CurrentStream)
            Q_EMIT SongEnded();
    });
}

BassEngine::~BassEngine() {
    // Its end procedure must not reach the relay once the relay is gone.
    BASS_StreamFree(CurrentStream);
}

void BassEngine::GoreveBasla(bool CalmayaBasla) {
    shell_.ResetPositionBar(int(PositionScale));
    if (shell_.BassSelected())
        LoadInBass(CalmayaBasla);
    else if (shell_.MciSelected() && !state_.CurrentFile.isEmpty())
        // Before the first song there is nothing to open, and nothing to complain of: the
        // engine chosen is kept all the same.
        SongLength = mci_.Load(CalmayaBasla);
}

void BassEngine::LoadInBass(bool play) {
    // The old stream is never used again: it falls silent and goes.
    BASS_ChannelPause(CurrentStream);
    Effects.Release(CurrentStream);
    BASS_StreamFree(CurrentStream);

    const std::u16string file = state_.CurrentFile.toStdU16String();
    const QString extension = LowerCaseExtension(state_.CurrentFile);
    if (extension == QLatin1String(".flac"))
        CurrentStream = BASS_FLAC_StreamCreateFile(BASS_FALSE, file.c_str(), 0, 0, BASS_UNICODE);
    else if (extension == QLatin1String(".wma"))
        CurrentStream = BASS_WMA_StreamCreateFile(BASS_FALSE, file.c_str(), 0, 0, BASS_UNICODE);
    else if (extension == QLatin1String(".webm"))
        CurrentStream = BASS_WEBM_StreamCreateFile(BASS_FALSE, file.c_str(), 0, 0, BASS_UNICODE, 0);
    else
        CurrentStream = BASS_StreamCreateFile(BASS_FALSE, file.c_str(), 0, 0, BASS_UNICODE);
    endSyncSet_ = false;

    if (BASS_ErrorGetCode() == BASS_ERROR_CODEC)
        dialogs_.MessageBox(QStringLiteral("Codec Problem!"), QStringLiteral("ERROR"), Dialogs::Icon::Error);
    SongLength = qint64(BASS_ChannelGetLength(CurrentStream, BASS_POS_BYTE));
    if (play)
        YukluSarkiyiCalalim();
}

void BassEngine::YukluSarkiyiCalalim() {
    for (const Effect effect : {Effect::Rotate, Effect::Echo, Effect::Flanger})
        if (shell_.EffectMarked(effect))
            EffectLoad(effect);
    BASS_ChannelPlay(CurrentStream, BASS_FALSE);
    if (!endSyncSet_) {
        BASS_ChannelSetSync(CurrentStream, BASS_SYNC_END, 0, &SyncRelay::Proc, &ends_);
        endSyncSet_ = true;
    }
}

void BassEngine::EffectLoad(Effect effect) {
    if (!shell_.BassSelected())
        Bass1Click(); // restarts the song here, with every marked effect this one included
    Effects.Load(effect, CurrentStream);
}

void BassEngine::EffectUnload(Effect effect) {
    Effects.Unload(effect, CurrentStream);
}

void BassEngine::EffectExecute(Effect effect) {
    if (shell_.EffectMarked(effect))
        EffectLoad(effect);
    else
        EffectUnload(effect);
}

void BassEngine::Bass1Click() {
    if (mci_.mp.IsOpen())
        mci_.mp.Stop(); // it stays open; the next load in that engine closes it
    shell_.MarkEngine(false);
    GoreveBasla(true);
    settings_.WriteString(SettingsKeys::Section, SettingsKeys::Engine, QStringLiteral("Bass"));
}

void BassEngine::MPlayer1Click() {
    BASS_ChannelPause(CurrentStream);
    shell_.MarkEngine(true);
    GoreveBasla(true);
    settings_.WriteString(SettingsKeys::Section, SettingsKeys::Engine, QStringLiteral("MPlayer"));
}

void BassEngine::LoadBass1Click() {
    BASS_Init(-1, OutputRate, 0, nullptr, nullptr);
    GoreveBasla(true);
}

void BassEngine::UnloadBass1Click() {
    BASS_Free();
}
