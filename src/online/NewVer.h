#pragma once

#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class Shell;

// What the popup announces.
struct NewVersionInfo {
    QString productName;
    QString latestVersion;
    QString downloadUrl; // from the server: opened only when it is an http or https address
};

// The update popup: a small borderless window in the top right corner of the primary screen
// that grows out of its centre, offers the download link, and shrinks away by itself after
// eleven seconds unless the link or the close button is clicked first. It can be dragged with
// any button but the right one. It shows itself, and goes when closed.
class TNewVer : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 320;
    static constexpr int DesignHeight = 68;
    static constexpr int Margin = 5; // from the screen's top and right edges
    static constexpr int AnimationMs = 100;

    TNewVer(const NewVersionInfo& info, Shell& shell, QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr; // "UPDATE AVAILABLE"
    QLabel* Label2 = nullptr; // the link
    QWidget* Panel3 = nullptr;
    QToolButton* Button1 = nullptr; // close
    QTimer TimerStart;
    QTimer TimerClose;
    QTimer TimerLink;
    qint64 Countdown = 11; // ticks of TimerClose left

    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

    // The window's place and size once it has grown, before any dragging.
    QRect FullGeometry() const { return full_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Scaled(int designPixels) const;
    // Grows the window out of its centre, or shrinks it into it and then closes it.
    void Animate(bool growing);
    static QRect CentreOf(const QRect& window);

    NewVersionInfo info_;
    Shell& shell_;
    qreal scale_ = 1;
    QRect full_;
    QPropertyAnimation* animation_ = nullptr;
    bool dragging = false;
    int dx = 0; // the pointer's last place, on the screen
    int dy = 0;
};
