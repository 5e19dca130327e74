#pragma once

#include "playback/PlayerShell.h"

#include <QStringList>
#include <array>
#include <functional>

// The windows around the playing core, as plain values a test can set and read.
class FakeShell final : public PlayerShell {
public:
    bool shuffle = true;
    bool notifications = false;
    bool bass = true;
    bool mci = false;
    std::array<bool, 3> effectMarks{}; // by Effect
    // When set, answers for the engine marks instead of bass and mci, at each load: lets a
    // test have some files raise (the MCI engine) and others play.
    std::function<bool()> mciWhen;
    QString balloonText;
    QStringList balloonsShown;
    QString trayHint;
    QString favoritesCaption = QStringLiteral("Add to &Favorites");
    QString controlCaption;
    QString sourceHint;
    int positionBar = 0;
    int positionBarMaximum = 10;
    int barResets = 0;
    int timerPlayArmed = 0;

    bool ShuffleChecked() const override { return shuffle; }
    bool NotificationsOn() const override { return notifications; }
    bool BassSelected() const override { return mciWhen ? !mciWhen() : bass; }
    bool MciSelected() const override { return mciWhen ? mciWhen() : mci; }
    void MarkEngine(bool toMci) override {
        mci = toMci;
        bass = !toMci;
    }
    bool EffectMarked(Effect effect) const override { return effectMarks[size_t(effect)]; }
    void SetBalloonText(const QString& text) override { balloonText = text; }
    void ShowBalloon() override { balloonsShown.append(balloonText); }
    void SetTrayHint(const QString& hint) override { trayHint = hint; }
    QString FavoritesCaption() const override { return favoritesCaption; }
    void SetFavoritesCaption(const QString& caption) override { favoritesCaption = caption; }
    QString ControlCaption() const override { return controlCaption; }
    void SetControlCaption(const QString& caption) override { controlCaption = caption; }
    void SetSourceHint(const QString& folder) override { sourceHint = folder; }
    void ResetPositionBar(int maximum) override {
        positionBarMaximum = maximum;
        positionBar = 0;
        ++barResets;
    }
    void SetPositionBar(int position) override { positionBar = std::clamp(position, 0, positionBarMaximum); }
    void ArmTimerPlay() override { ++timerPlayArmed; }
};
