#pragma once
#include <QString>

#include "displaywindow.h"
#include "pictures/timeline.h"

// "Data Sources": the packet timeline, one row per source.
class CSourceDisplayDlg : public CDisplayWindow {
    Q_OBJECT
public:
    explicit CSourceDisplayDlg(QWidget* parent = nullptr);
    // Canvas for n rows and the scroll ranges; does not repaint.
    void Reset(int n);

    pictures::Picture& Drawing() override { return m_timeline; }
    // The text of the box a double-click at client height y brings up, or an
    // empty text when no source's row lies there.
    QString InfoText(int y) const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    pictures::Timeline m_timeline;
};
