#pragma once
#include "pictures/timeline.h"
#include "ui/displays/displaywindow.h"

// "Data Sources": the packet timeline, one row per source.
class CSourceDisplayDlg : public CDisplayWindow {
    Q_OBJECT
public:
    explicit CSourceDisplayDlg(QWidget* parent = nullptr);
    // Canvas for n rows and the scroll ranges; does not repaint.
    void Reset(int n);

    pictures::Picture& Drawing() override { return m_timeline; }
    const pictures::Timeline& Timeline() const { return m_timeline; }
    // The source whose row lies at client height y, or -1.
    int SourceAtY(int y) const;

signals:
    // A double-click on a source's row.
    void SourceDoubleClicked(int source);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    pictures::Timeline m_timeline;
};
