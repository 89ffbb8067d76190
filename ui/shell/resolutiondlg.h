#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "workbench/runspeed.h"

class QLabel;
class QLineEdit;
class QSlider;

// "Display Resolution": the time scales and widths of the two time displays
// and the pause between events.
class CResolutionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResolutionDlg(QWidget* parent = nullptr);

    // The Delay field's number, if its text is one (ParseDelayText).
    static std::optional<uint32_t> ParseDelay(const QString& text);

    QSlider* m_dswidthslider = nullptr;
    QSlider* m_bwwidthslider = nullptr;
    QSlider* m_dsusecslider = nullptr;
    QSlider* m_bwusecslider = nullptr;
    QLineEdit* m_delayedit = nullptr;
    // The values of the four sliders, in the order above.
    QLabel* m_values[4] = {};

    // The speed of a run, beside the delay it sets: from one event at a
    // time (position 0) to full speed (the last position).
    QSlider* m_speedslider = nullptr;
    QLabel* m_speedreadout = nullptr;
    // At position 0: Start handles one event and pauses again, as Step.
    bool OneEventAtATime() const;

signals:
    // The speed slider moved (the delay follows it).
    void SpeedChanged();
    // A zoom or a width moved: the displays show it at once, not at the
    // run's next event.
    void ScalesChanged();

private:
    // The four sliders of the zoom and width groups, each with its value.
    void CreateScaleSliders();
    // The Delay field and the speed slider with its readout.
    void CreateSpeedControls();
    void OnSpeed();
    // The speed in effect: the run's delay and pace, the readout.
    void Apply(const RunSpeed& speed);
    void ShowSpeed();
    void OnHScroll();
    void OnChangeDelay();
    void CheckDelay();
    void RefuseDelay(const QString& message);

    bool m_checking = false;
    RunSpeed m_speed;
};
