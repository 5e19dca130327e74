#include "UpdateCheck.h"

#include "NewVer.h"
#include "platform/shell/Dialogs.h"

#include <QAction>
#include <QSettings>
#include <QTimer>

namespace {
// A notice is a line or two; a hostile reply could make it a megabyte, which takes the GUI
// thread seconds to lay out in a box wider than the screen.
constexpr qsizetype MaxNoticeChars = 2000;

QString ShownNotice(QString text) {
    if (text.size() <= MaxNoticeChars)
        return text;
    qsizetype keep = MaxNoticeChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
} // namespace

UpdateCheck::UpdateCheck(CheckerIdentity identity, QAction& UpdateNotifications1, Dialogs& dialogs,
                         Shell& shell, QWidget* window)
    : identity_(std::move(identity)), item_(UpdateNotifications1), dialogs_(dialogs), shell_(shell),
      window_(window) {}

void UpdateCheck::TimerCheckerTimer(QTimer& TimerChecker) {
    if (!checker_) {
        checker_ = std::make_unique<TChecker>(identity_, results_);
        checker_->Start();
        return;
    }
    // The check's own box, shown here because windows live on this thread; the check waits
    // until it is closed, while the other windows stay usable.
    if (std::optional<TChecker::Notice> notice = checker_->TakeNotice())
        dialogs_.Notice(ShownNotice(notice->text), QStringLiteral("IMPORTANT"), Dialogs::Icon::Warning,
                        std::move(notice->dismissed));
    if (!results_.CheckerDone.load(std::memory_order_acquire))
        return;
    TimerChecker.stop();
    if (results_.ValidReply) {
        item_.setEnabled(true);
        if (results_.ShowUpdate == 0)
            item_.setChecked(false);
    }
    if (results_.UpdateFound)
        new TNewVer({identity_.ProductName, results_.LatestVersion, results_.DownloadUrl}, shell_, window_);
}

void UpdateCheck::UpdateNotifications1Click() {
    QSettings key(identity_.CompanyName, identity_.ProductName);
    key.beginGroup(UpdateKey::Group);
    key.setValue(UpdateKey::ShowUpdate, item_.isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}
