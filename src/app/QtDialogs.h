#pragma once

#include "platform/shell/Dialogs.h"

class QtDialogs final : public Dialogs {
public:
    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    void Notice(const QString& text, const QString& caption, Icon icon,
                std::function<void()> dismissed) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;
    std::optional<QString> SaveFileName(const QString& defaultExtension, const QString& filter) override;
};
