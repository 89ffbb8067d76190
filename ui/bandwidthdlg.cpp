#include "bandwidthdlg.h"

#include "dlu.h"

CBandwidthDlg::CBandwidthDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Bandwidth"));
    resize(DluX(177), DluY(185));
}

void CBandwidthDlg::Reset() {}

void CBandwidthDlg::RepaintArea(bool) { repaint(); }
