#pragma once

#include "platform/shell/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Records every dialog instead of showing it; the folder and save dialogs and the Yes/No
// question answer from queues (an empty queue means the user cancels, or answers No).
//
// With whileOpen set, each dialog stays open as a modal one does: in an event loop of its own,
// in which whileOpen runs (what a person does meanwhile, given the message text or the folder
// dialog's title). The dialog then answers, unless something ended its loop first: a folder
// dialog ended that way counts as cancelled and a question as answered No, as the real ones do.
class FakeDialogs final : public Dialogs {
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon;
    };

    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    // Recorded with the message boxes; stays open as they do, then calls dismissed.
    void Notice(const QString& text, const QString& caption, Icon icon,
                std::function<void()> dismissed) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;
    std::optional<QString> SaveFileName(const QString& defaultExtension, const QString& filter) override;

    QList<Message> messages;
    QStringList questions;
    QList<bool> yesNoAnswers;
    QStringList folderTitles;
    QList<std::optional<QString>> folderAnswers;
    // The save dialog answers from its own queue; each dialog records "EXTENSION|FILTER".
    QStringList saveDialogs;
    QList<std::optional<QString>> saveAnswers;
    std::function<void(const QString&)> whileOpen;
    int endedFromOutside = 0; // dialogs whose loop something else ended

    QStringList texts() const;

private:
    // Runs the dialog's loop; false when something else ended it.
    bool keepOpen(const QString& what);
};
