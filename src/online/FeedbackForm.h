#pragma once

#include <QDialog>
#include <QStyle>
#include <QTimer>
#include <atomic>
#include <thread>

class Dialogs;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Shell;

// The program as the feedback names it.
struct FeedbackIdentity {
    QString ProductName;
    QString AppTitle;
    QString VersionText;
};

// "Send Feedback...": two toggle panels ("I like it!", "I dislike it!"), a free text, an
// optional e-mail address, and Send, which posts them to the maker's server (https, then
// http) and says in a message box whether they arrived. The exchange runs off the GUI thread;
// meanwhile the form waits, unchangeable and open. It goes when closed.
class TFeedbackForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 525;
    static constexpr int DesignHeight = 326;
    static constexpr int MaxFeedbackLength = 10000;
    static constexpr int MaxEmailLength = 100;

    TFeedbackForm(const FeedbackIdentity& identity, Dialogs& dialogs, Shell& shell,
                  QWidget* parent = nullptr);
    // A send under way is cancelled and waited for (a fraction of a second).
    ~TFeedbackForm() override;

    QFrame* Panel4 = nullptr; // "I like it!"
    QLabel* Image1 = nullptr;
    QFrame* Panel5 = nullptr; // "I dislike it!"
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // "Send"

    // A panel's look is its state: chosen or not.
    bool Chosen(const QFrame* panel) const;
    void Image1Click();
    void Image2Click();
    void BitBtn1Click();
    // Whether a send is under way.
    bool Sending() const { return sender_.joinable(); }

    // The address an e-mail field may carry (the whole text must match; case-sensitive).
    static bool ValidEmail(const QString& address);

public Q_SLOTS:
    // Escape and the close button: ignored while a send is under way.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Scaled(int designPixels) const;
    QFrame* TogglePanel(const QString& caption, QStyle::StandardPixmap picture, QLabel*& image);
    void SetChosen(QFrame* panel, bool chosen);
    void KeepMemoWithinLimit(int position, int added);
    void SetInputEnabled(bool enabled);
    // Every tick of sendWatch_: once the exchange has ended, says how it went.
    void SendWatchTimer();

    FeedbackIdentity identity_;
    Dialogs& dialogs_;
    Shell& shell_;
    qreal scale_ = 1;
    // The exchange's thread and what it leaves behind: it writes reply_ and failed_, then sets
    // sent_ (release); the GUI thread reads them once it has seen sent_ (acquire) and joined.
    std::thread sender_;
    std::atomic<bool> sent_{false};
    std::atomic<bool> cancel_{false};
    QString reply_;
    bool failed_ = false;
    QTimer sendWatch_;
};
