#pragma once

#include <QString>
#include <functional>
#include <optional>

// The modal dialogs the player shows. The program uses the Qt dialogs; tests install a
// recording fake so that nothing modal waits for a person.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~Dialogs() = default;

    // A message box with an OK button; returns when it is closed. An empty caption shows the
    // program's title.
    virtual void MessageBox(const QString& text, const QString& caption, Icon icon) = 0;

    // The same box, but the program's other windows stay usable while it is open: returns at
    // once, and dismissed runs on the GUI thread when the box is closed.
    virtual void Notice(const QString& text, const QString& caption, Icon icon,
                        std::function<void()> dismissed) = 0;

    // A question with the buttons Yes and No under the program's title; true only for Yes.
    virtual bool AskYesNo(const QString& text) = 0;

    // A folder picker: the chosen folder, or nothing when the user cancels.
    virtual std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) = 0;

    // A save dialog: the chosen file name, or nothing when the user cancels. The name gets
    // defaultExtension when the user typed none; filter is in Qt's form ("Text (*.txt)"). A
    // file of the chosen name is replaced without asking.
    virtual std::optional<QString> SaveFileName(const QString& defaultExtension, const QString& filter) = 0;
};
