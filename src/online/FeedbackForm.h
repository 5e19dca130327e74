#pragma once

#include <QDialog>
#include <QStyle>
#include <atomic>
#include <memory>

class Dialogs;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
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

    TFeedbackForm(const FeedbackIdentity& identity, Dialogs& dialogs, Shell& shell, QWidget* parent = nullptr);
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
    bool Sending() const { return sender_ != nullptr; }

    // The address an e-mail field may carry (the whole text must match; case-sensitive).
    static bool ValidEmail(const QString& address);

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Scaled(int designPixels) const;
    QFrame* TogglePanel(const QString& caption, QStyle::StandardPixmap picture, QLabel*& image);
    void SetChosen(QFrame* panel, bool chosen);
    void KeepMemoWithinLimit(int position, int added);
    void SendDone();

    FeedbackIdentity identity_;
    Dialogs& dialogs_;
    Shell& shell_;
    qreal scale_ = 1;
    // The exchange's thread and what it leaves behind; the thread writes reply_ and failed_
    // before it finishes, the GUI thread reads them once it has.
    std::unique_ptr<QThread> sender_;
    std::atomic<bool> cancel_{false};
    QString reply_;
    bool failed_ = false;
};
