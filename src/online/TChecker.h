#pragma once

#include <QLatin1String>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// The program as the update check names it.
struct CheckerIdentity {
    QString CompanyName; // with ProductName: the update key
    QString ProductName;
    QString AppTitle;
    QString VersionText;
};

// The update key: QSettings(CompanyName, ProductName), group "Settings", every value a text.
namespace UpdateKey {
inline constexpr QLatin1String Group{"Settings"};
inline constexpr QLatin1String InstalledVersion{"InstalledVersion"};
inline constexpr QLatin1String HowMany{"HowMany"};
inline constexpr QLatin1String CurrentVersion{"CurrentVersion"};
inline constexpr QLatin1String CurrentURL{"CurrentURL"}; // base64 of the address's UTF-8
inline constexpr QLatin1String LastUpdateInform{"LastUpdateInform"};
inline constexpr QLatin1String ShowUpdate{"ShowUpdate"};
} // namespace UpdateKey

// What a check found. The check thread writes every field, then sets CheckerDone (release);
// the GUI thread reads the others only once it has seen CheckerDone (acquire).
struct CheckResults {
    QString LatestVersion;
    QString DownloadUrl;
    int ShowUpdate = 1;
    bool ValidReply = false;
    bool UpdateFound = false;
    std::atomic<bool> CheckerDone{false};
};

// The once-per-run question to the maker's server: counts this version's starts in the update
// key, posts the request (https, then http), reads the reply, and keeps what it found in the
// results, setting CheckerDone last. A notice in the reply is shown by the GUI thread, and the
// check waits for it to be dismissed before it goes on.
class TChecker : public QThread {
public:
    // Runs on the GUI thread: shows the notice and calls dismissed once the user has closed it.
    using ShowNotice = std::function<void(const QString& text, std::function<void()> dismissed)>;

    // noticeContext: an object of the GUI thread that outlives the check; showNotice runs in
    // its thread. The results must outlive the thread.
    TChecker(CheckerIdentity identity, CheckResults& results, QObject* noticeContext, ShowNotice showNotice);

    // Thread: any. Ends a check under way soon: its exchange raises and a notice is no longer
    // waited for. The results are then set as far as the check came, CheckerDone included.
    void Cancel();

protected:
    void run() override;

private:
    void Check();
    // False when the check was cancelled before the notice was dismissed.
    bool WaitForNotice(const QString& text);

    const CheckerIdentity identity_;
    CheckResults& results_; // this thread writes; see CheckResults
    QObject* noticeContext_;
    ShowNotice showNotice_;
    std::atomic<bool> cancel_{false};
};
