#include "TChecker.h"

#include "MakerPost.h"
#include "PostForm.h"
#include "SystemIdentity.h"
#include "platform/os/GipError.h"
#include "platform/os/TextLineFile.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace {

constexpr int CheckTimeoutMs = 10000;

// The start count of the key; missing or not a number counts as none.
qint64 ReadHowMany(const QSettings& key) {
    bool ok = false;
    const qint64 number = key.value(UpdateKey::HowMany).toString().toLongLong(&ok);
    return ok ? number : 0;
}

// A version with its dots removed must be a whole number to be announced: "4.5.1" is,
// "4.5 beta" and "" are not.
bool ParsesAsWholeNumber(QString version) {
    version.remove(QLatin1Char('.'));
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool fits = false;
    version.toLongLong(&fits);
    return fits && whole.match(version).hasMatch();
}

} // namespace

// Where the check thread puts up its notice and the GUI thread says it was closed.
struct TChecker::NoticeBoard {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QString> waiting; // guarded by mutex: put up, not yet taken
    bool dismissed = false;         // guarded by mutex
    bool cancelled = false;         // guarded by mutex
};

TChecker::TChecker(CheckerIdentity identity, CheckResults& results)
    : identity_(std::move(identity)), results_(results), board_(std::make_shared<NoticeBoard>()) {}

TChecker::~TChecker() {
    Cancel();
    if (thread_.joinable())
        thread_.join();
}

void TChecker::Start() {
    thread_ = std::thread([this] {
        Check();
        results_.CheckerDone.store(true, std::memory_order_release);
    });
}

void TChecker::Cancel() {
    cancel_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(board_->mutex);
    board_->cancelled = true;
    board_->changed.notify_all();
}

std::optional<TChecker::Notice> TChecker::TakeNotice() {
    std::lock_guard lock(board_->mutex);
    if (!board_->waiting)
        return std::nullopt;
    Notice notice{*board_->waiting, [board = board_] {
                      std::lock_guard dismissing(board->mutex);
                      board->dismissed = true;
                      board->changed.notify_all();
                  }};
    board_->waiting.reset();
    return notice;
}

void TChecker::Check() {
    QSettings key(identity_.CompanyName, identity_.ProductName);
    key.beginGroup(UpdateKey::Group);

    // Starts of this version: the count begins again with each new version.
    const QString installed = key.value(UpdateKey::InstalledVersion).toString();
    qint64 howMany = installed == identity_.VersionText ? ReadHowMany(key) : 0;
    if (howMany < std::numeric_limits<qint64>::max())
        ++howMany;
    key.setValue(UpdateKey::HowMany, QString::number(howMany));
    key.setValue(UpdateKey::InstalledVersion, identity_.VersionText);
    bool readable = false;
    const int showUpdate = key.value(UpdateKey::ShowUpdate).toString().toInt(&readable);
    results_.ShowUpdate = readable ? showUpdate : 1;
    key.sync();

    const QStringList fields{QStringLiteral("cmd=check"),
                             QStringLiteral("appname=") + identity_.AppTitle,
                             QStringLiteral("version=") + identity_.VersionText,
                             QStringLiteral("os=") + OsDescription(),
                             QStringLiteral("local=") + LocaleName(),
                             QStringLiteral("guid=") + MachineGuid(),
                             QStringLiteral("howmany=") + QString::number(howMany)};
    QString reply;
    try {
        reply = PostToMaker(QStringLiteral("/php/check2.php"), fields, CheckTimeoutMs, &cancel_);
    } catch (const GipError&) {
        // No answer is an invalid answer: nothing is used or shown.
    }

    // The reply's lines by number, counted from 1; a missing line is empty.
    const QStringList lines = SplitTextLines(reply);
    const auto line = [&lines](qsizetype number) {
        return number <= lines.size() ? lines[number - 1] : QString();
    };
    const QString result = TagValue(line(4), QStringLiteral("result"));
    if (result != QLatin1String("0") && result != QLatin1String("1"))
        return;

    results_.LatestVersion = TagValue(line(1), QStringLiteral("version"));
    key.setValue(UpdateKey::CurrentVersion, results_.LatestVersion);
    results_.DownloadUrl = TagValue(line(2), QStringLiteral("url"));
    key.setValue(UpdateKey::CurrentURL, QString::fromLatin1(results_.DownloadUrl.toUtf8().toBase64()));
    results_.ValidReply = true;
    key.sync();

    const QString notice = TagValue(line(6), QStringLiteral("important"));
    if (!notice.trimmed().isEmpty() && !WaitForNotice(notice))
        return;

    // Any other version is announced, an older one too.
    if (results_.LatestVersion != identity_.VersionText && ParsesAsWholeNumber(results_.LatestVersion) &&
        results_.ShowUpdate == 1) {
        key.setValue(UpdateKey::LastUpdateInform,
                     QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        key.sync();
        results_.UpdateFound = true;
    }
}

bool TChecker::WaitForNotice(const QString& text) {
    std::unique_lock lock(board_->mutex);
    board_->waiting = text;
    board_->changed.wait(lock, [this] { return board_->dismissed || board_->cancelled; });
    return board_->dismissed;
}
