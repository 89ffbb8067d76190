#include "statsdlg.h"

#include "dlu.h"

CStatsDlg::CStatsDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Simulation Statistics"));
    resize(DluX(162), DluY(81));
}



void CStatsDlg::RepaintArea(bool) { repaint(); }
