#include "QtDialogs.h"

#include "app/ScreenlessPlatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

// Without a screen nobody could see or close a modal dialog: the message goes to standard
// error instead and a folder dialog counts as cancelled.
void QtDialogs::MessageBox(const QString& text, const QString& caption, Icon icon) {
    if (ScreenlessPlatform()) {
        std::fprintf(stderr, "%s: %s\n",
                     qPrintable(caption.isEmpty() ? QApplication::applicationName() : caption),
                     qPrintable(text));
        return;
    }
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case Icon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
    case Icon::Error:
        qtIcon = QMessageBox::Critical;
        break;
    case Icon::None:
        break;
    }
    QMessageBox box(qtIcon, caption.isEmpty() ? QApplication::applicationName() : caption, text,
                    QMessageBox::Ok);
    box.exec();
}

// Nobody could answer without a screen: the question counts as answered No, which changes nothing.
bool QtDialogs::AskYesNo(const QString& text) {
    if (ScreenlessPlatform()) {
        std::fprintf(stderr, "%s: %s (no screen to ask on: taken as No)\n",
                     qPrintable(QApplication::applicationName()), qPrintable(text));
        return false;
    }
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No);
    // The questions asked are about throwing something away: a stray Enter keeps it.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::ChooseFolder(const QString& title, const QString& startFolder) {
    if (ScreenlessPlatform()) {
        std::fprintf(stderr, "%s: no screen for the dialog \"%s\"; set SourceDirectory in settings.ini\n",
                     qPrintable(QApplication::applicationName()), qPrintable(title));
        return std::nullopt;
    }
    QFileDialog dialog(nullptr, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::SaveFileName(const QString& defaultExtension, const QString& filter) {
    if (ScreenlessPlatform()) {
        std::fprintf(stderr, "%s: no screen for the save dialog\n",
                     qPrintable(QApplication::applicationName()));
        return std::nullopt;
    }
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultExtension);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
