#pragma once

#include "platform/audio/Bass.h"
#include "visual/circle_vis.h"
#include "visual/osc_vis.h"
#include "visual/spectrum_vis.h"
#include "visual/vis_data.h"

#include <QObject>
#include <QSize>
#include <memory>

class QAction;
class QTimer;
class TControlForm;

// Turns the control window into a small visualizer and back, and draws the sound that plays:
// a circle scope, an oscilloscope, or a spectrum in lines or in bars, one after the other at
// each click on the paint area. The renderers exist only while the mode is on.
//
// Frames are drawn on the timer into the renderer's own image and reach the screen when the
// paint area is painted, so a paused song, or a window the system repainted, keeps showing
// the last frame. Images are made in device pixels: sharp at any scale factor.
//
// Thread: GUI thread only.
class VisualizerDriver : public QObject {
    Q_OBJECT
public:
    // stream: where the playing BASS stream's handle is kept (0 when there is none).
    VisualizerDriver(TControlForm& form, QAction& Visualizer1, QTimer& TimerVisualizer, const HSTREAM& stream,
                     QObject* parent = nullptr);
    ~VisualizerDriver() override;

    // The menu command: on when off, off when on. The check mark follows the mode.
    void VisualizerExecute();
    bool IsOn() const { return on_; }
    // One frame; draws nothing unless the stream is playing.
    void TimerVisualizerTimer();
    // The next of the four displays.
    void PaintFrameClick();
    // The renderers are made anew at the paint area's new size.
    void FormResize();

    // The paint area's size in device pixels: the renderers' image size.
    QSize AreaPixels() const;

    // Kept across off and on within one run.
    int VisState = 1; // 1 circle, 2 oscilloscope, 3 spectrum lines, 4 spectrum bars
    int VisKind = 1;  // 1 circle scope, 2 oscilloscope, 3 spectrum
    int VisMode = 0;  // 0 lines, 1 bars (the spectrum only)
    int VisOffset = 20;
    int VisRes = 2;
    int VisColWidth = 5;
    // Rewritten by every frame.
    int VisX = 50;
    int VisY = 50;
    int VisRadius = 30;

    std::unique_ptr<TCircleScope> CircleVis;
    std::unique_ptr<TOcilloScope> ScopeVis;
    std::unique_ptr<TSpectrum> SpectrumVis;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SwitchOn();
    void SwitchOff();
    void CreateRenderers();
    void PaintCurrent(QWidget* area) const;

    TControlForm& form_;
    QAction& menuItem_;
    QTimer& timer_;
    const HSTREAM& stream_;
    bool on_ = false;
    // Frames fetch into these; zeroed once so the parts a fetch leaves read as silence.
    TWaveData wave_{};
    TFFTData spectrum_{};
};
