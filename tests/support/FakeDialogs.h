#pragma once

#include "platform/shell/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every dialog instead of showing it; the folder dialog answers from a queue
// (an empty queue means the user cancels).
class FakeDialogs final : public Dialogs {
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon;
    };

    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;

    QList<Message> messages;
    QStringList folderTitles;
    QList<std::optional<QString>> folderAnswers;

    QStringList texts() const;
};
