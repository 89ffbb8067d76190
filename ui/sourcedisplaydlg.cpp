#include "sourcedisplaydlg.h"

#include "dlu.h"

CSourceDisplayDlg::CSourceDisplayDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Data Sources"));
    resize(DluX(242), DluY(132));
}

void CSourceDisplayDlg::Reset(int) {}

void CSourceDisplayDlg::RepaintArea(bool) { repaint(); }
