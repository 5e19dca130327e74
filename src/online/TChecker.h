#pragma once

#include <QLatin1String>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

// The once-per-run question to the maker's server, on a thread of its own: counts this
// version's starts in the update key, posts the request (https, then http), reads the reply,
// and keeps what it found in the results, setting CheckerDone last. A notice in the reply is
// handed to the GUI thread (TakeNotice), and the check waits until it has been dismissed.
class TChecker {
public:
    // The results must outlive the checker.
    TChecker(CheckerIdentity identity, CheckResults& results);
    // Cancels a check under way and waits for its thread: a fraction of a second.
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    void Start();
    // Thread: any. Ends a check under way soon: its exchange raises and a notice is no longer
    // waited for. CheckerDone is set all the same.
    void Cancel();

    struct Notice {
        QString text;
        // Tells the check the notice was closed; safe to call after the checker has gone.
        std::function<void()> dismissed;
    };
    // Thread: the GUI thread. The notice the check waits on, handed out once.
    std::optional<Notice> TakeNotice();

private:
    struct NoticeBoard;

    void Check();
    // False when the check was cancelled before the notice was dismissed.
    bool WaitForNotice(const QString& text);

    const CheckerIdentity identity_;
    CheckResults& results_; // the check thread writes; see CheckResults
    std::atomic<bool> cancel_{false};
    const std::shared_ptr<NoticeBoard> board_; // shared with the notice's dismissal
    std::thread thread_;
};
