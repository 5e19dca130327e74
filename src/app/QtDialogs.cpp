/*
 * Implements the Dialogs interface with Qt message boxes and file dialogs. On a screenless
 * platform each method instead writes to standard error and returns the answer that means nothing
 * was chosen. Message texts pass through DisplayedText and are shown as plain text by
 * NewMessageBox. MessageBox blocks in exec and deletes the box afterwards. Notice returns at once,
 * leaves the box to delete itself on close, and calls dismissed when it finishes.
 */
#include "QtDialogs.h"

#include "app/ScreenlessPlatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace {

// Icon::None breaks out of the switch and ends at NoIcon.
QMessageBox::Icon QtIcon(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOrTitle(const QString& caption) {
    // An empty caption falls back to the application name.
    return caption.isEmpty() ? QApplication::applicationName() : caption;
}

// Texts may break their lines the Windows way, with a lone CR too, which a label would not show
// as a break.
QString DisplayedText(QString text) {
    // CRLF must be replaced first: "a\r\nb\rc" becomes "a\nb\rc", then "a\nb\nc". Replacing lone
    // CRs first would turn each CRLF into two breaks.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void PrintInstead(const QString& text, const QString& caption) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(CaptionOrTitle(caption)), qPrintable(DisplayedText(text)));
}

} // namespace

QMessageBox* NewMessageBox(Dialogs::Icon icon, const QString& caption, const QString& text) {
    auto* box = new QMessageBox(QtIcon(icon), CaptionOrTitle(caption), DisplayedText(text), QMessageBox::Ok);
    // Fixing the format stops the box from guessing rich text from the content.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// Without a screen nobody could see or close a modal dialog: the message goes to standard
// error instead and a folder dialog counts as cancelled.
void QtDialogs::MessageBox(const QString& text, const QString& caption, Icon icon) {
    if (ScreenlessPlatform()) {
        PrintInstead(text, caption);
        return;
    }
    // The unique_ptr deletes the box once exec returns.
    const std::unique_ptr<QMessageBox> box(NewMessageBox(icon, caption, text));
    box->exec();
}

void QtDialogs::Notice(const QString& text, const QString& caption, Icon icon,
                       std::function<void()> dismissed) {
    if (ScreenlessPlatform()) {
        PrintInstead(text, caption);
        // dismissed still runs on this path, so whatever waits on the notice goes on as if it had
        // been closed.
        dismissed();
        return;
    }
    QMessageBox* box = NewMessageBox(icon, caption, text);
    // The box deletes itself after closing; the connection below has the box as its context, so it
    // goes with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The lambda takes ownership of dismissed, keeping it alive for as long as the box exists.
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] { dismissed(); });
    box->show();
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
    // Only the Yes button yields true; any other way of ending the dialog yields false.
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
    // A cancelled dialog, or one that returns no selection, yields no folder.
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
    // With this option the dialog itself never asks before returning the name of an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
