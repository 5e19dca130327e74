#include "FakeDialogs.h"

void FakeDialogs::MessageBox(const QString& text, const QString& caption, Icon icon) {
    messages.append({text, caption, icon});
}

std::optional<QString> FakeDialogs::ChooseFolder(const QString& title, const QString&) {
    folderTitles.append(title);
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.takeFirst();
}

QStringList FakeDialogs::texts() const {
    QStringList out;
    for (const Message& m : messages)
        out.append(m.text);
    return out;
}
