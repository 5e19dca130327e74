/*
 * Records each dialog call, then calls keepOpen. When whileOpen is set, keepOpen runs it inside a
 * nested event loop, as a modal dialog would. A dialog whose loop something else ended returns its
 * cancel or No result without taking a queued answer.
 */
#include "FakeDialogs.h"

#include <QEventLoop>
#include <QTimer>

bool FakeDialogs::keepOpen(const QString& what) {
    if (!whileOpen)
        return true;
    QEventLoop loop;
    bool answered = false;
    // Queued on the loop so whileOpen runs once exec has started. If whileOpen's work ended the
    // loop, isRunning is false and the dialog counts as cancelled.
    QTimer::singleShot(0, &loop, [&] {
        whileOpen(what);
        if (loop.isRunning()) {
            answered = true;
            loop.exit();
        }
    });
    loop.exec();
    if (!answered)
        ++endedFromOutside;
    return answered;
}

void FakeDialogs::MessageBox(const QString& text, const QString& caption, Icon icon) {
    messages.append({text, caption, icon});
    keepOpen(text);
}

void FakeDialogs::Notice(const QString& text, const QString& caption, Icon icon,
                         std::function<void()> dismissed) {
    messages.append({text, caption, icon});
    keepOpen(text);
    // Called even when the loop was ended from outside.
    dismissed();
}

bool FakeDialogs::AskYesNo(const QString& text) {
    questions.append(text);
    if (!keepOpen(text))
        return false;
    // An empty queue answers No.
    return !yesNoAnswers.isEmpty() && yesNoAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::ChooseFolder(const QString& title, const QString&) {
    folderTitles.append(title);
    if (!keepOpen(title))
        return std::nullopt;
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::SaveFileName(const QString& defaultExtension, const QString& filter) {
    saveDialogs.append(defaultExtension + QLatin1Char('|') + filter);
    if (!keepOpen(filter))
        return std::nullopt;
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}

QStringList FakeDialogs::texts() const {
    QStringList out;
    for (const Message& m : messages)
        out.append(m.text);
    return out;
}
