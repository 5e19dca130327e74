#pragma once

#include "platform/audio/Bass.h"

#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;

// The always-present mini player: volume and position bars, the transport buttons, the
// favorites and folder buttons, and the drop target for files and folders. It keeps no
// playback state; its buttons run the main window's menu commands, and the channel marks of
// that menu decide how its volume is split between left and right.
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
        // The channel marks: exactly one of them is checked.
        QAction* Stereo1;
        QAction* Left1;
        QAction* Right1;
        // The tray menu, which a right click on the window's surface opens too.
        QMenu* PopupMenu1;
        // Whether a notification area shows the tray icon; unset: the toolkit is asked.
        std::function<bool()> TrayHostAvailable = {};
    };

    // Sizes and places of the design, in pixels at this many dots per inch.
    static constexpr int DesignDpi = 96;
    static constexpr int DesignWidth = 335;
    static constexpr int DesignHeight = 123;
    static constexpr int VolumeLevels = 8;
    // What one level of the volume bar is worth in the 16-bit volume of a channel.
    static constexpr WORD LevelStep = 65535 / VolumeLevels;

    explicit TControlForm(const Commands& commands, QWidget* parent = nullptr);

    // Lower right corner of the screen's work area, measured from the screen's origin, one
    // sizing-frame width away from both edges.
    void PlaceAtWorkAreaCorner();
    // Places and shows the window, then places it again once the window system has framed it:
    // at the first move, resize or expose after showing. Until then its outer size is a guess.
    void ShowAtWorkAreaCorner();

    // Normal mode: fixed border, every control shown, the size fitted to the buttons and the
    // window placed in the corner. Visualizer mode: a sizeable window with a maximise box whose
    // paint area is all there is. The visualizer driver switches between them.
    void SetVisualizerLayout(bool on);

    // Hands the items on one by one, as a drop does: each as FileDropped, once the caller has
    // returned to the event loop.
    void DropItems(const QStringList& paths);

    // Moves the position bar without seeking: the change handler is detached meanwhile.
    void SetTrackBarSilently(int minimum, int maximum, int position);

    // Writes the volume bar's level to the output, split by the channel marks. Runs whenever
    // the bar moves; the channel commands run it after changing the marks.
    void TrackBar2Change();
    // Every 100 ms: the volume bar follows the output's volume on the marked side.
    void Timer1Timer();

    // The output volume: the player's own output mix stands in for the system's wave-out
    // volume (low word left, high word right). It always has a volume, so neither fails.
    static void GetWaveVolume(WORD& left, WORD& right);
    static void SetWaveVolume(DWORD value);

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
    // One for each item of a drop, in the order the drop lists them.
    void FileDropped(const QString& path);
    // The client size changed and the controls and the paint area follow it already.
    void FormResize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The design's pixels on this window's screen.
    int Scaled(int designPixels) const;
    void FitToButtons();
    // The strip spans the client width, the position bar takes what the volume bar leaves,
    // and the paint area fills what the strip leaves.
    void FollowClientSize();
    void PlaceOnceFramed();
    // Keys on a bar; true when the key was consumed.
    bool TrackBarKeyDown(const QSlider* bar, int key);
    // The wheel acts on the bar that has the keyboard focus; true when one did.
    bool FormMouseWheel(QWheelEvent* event);
    void StepVolume(int levels);
    bool TrayHostAvailable() const;

    Commands commands_;
    qreal scale_ = 1.0;
    int wheelDelta_ = 0; // what the wheel turned short of a whole notch
    bool placeWhenFramed_ = false;
};
