#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;

// The always-present mini player: volume and position bars, the transport buttons, the
// favorites and folder buttons. It keeps no playback state; its buttons run the main
// window's menu commands.
class TControlForm : public QWidget {
    Q_OBJECT
public:
    struct Commands {
        QAction* Play1;
        QAction* Pause1;
        QAction* Stop1;
        QAction* Rewind1;
        QAction* FastForward1;
        QAction* Next1;
        QAction* Previous1;
        QAction* SelectSource1;
    };

    static constexpr int DesignWidth = 335;
    static constexpr int DesignHeight = 123;
    static constexpr int VolumeLevels = 8;

    explicit TControlForm(const Commands& commands, QWidget* parent = nullptr);

    // Lower right corner of the screen's work area, measured from the screen's origin, one
    // sizing-frame width away from both edges.
    void PlaceAtWorkAreaCorner();
    // Places and shows the window, then places it again once the window system has framed it:
    // at the first move, resize or expose after showing. Until then its outer size is a guess.
    void ShowAtWorkAreaCorner();

    // Moves the position bar without seeking: the change handler is detached meanwhile.
    void SetTrackBarSilently(int minimum, int maximum, int position);

    QWidget* Panel1;
    QSlider* TrackBar2; // volume
    QSlider* TrackBar1; // position
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* ButtonFav;
    QPushButton* ButtonSel;
    QWidget* PaintFrame;
    QTimer* Timer1;

Q_SIGNALS:
    // The user moved the position bar.
    void TrackBar1Change(int position);
    void ButtonFavClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitToButtons();
    void PlaceOnceFramed();

    bool placeWhenFramed_ = false;
};
