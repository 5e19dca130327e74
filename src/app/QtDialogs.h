#pragma once

#include "platform/shell/Dialogs.h"

class QMessageBox;

// A message box that shows its text as it is, never as markup (a text may come from the network
// or hold a file name, and a label would make its links live), with Windows line breaks made
// plain. The caller owns it.
QMessageBox* NewMessageBox(Dialogs::Icon icon, const QString& caption, const QString& text);

class QtDialogs final : public Dialogs {
public:
    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    void Notice(const QString& text, const QString& caption, Icon icon,
                std::function<void()> dismissed) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;
    std::optional<QString> SaveFileName(const QString& defaultExtension, const QString& filter) override;
};
