/*
 * Gives the tool window its title and starting size; it stays resizable.
 */
#include "resolutiondlg.h"

#include "dlu.h"

CResolutionDlg::CResolutionDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Display Resolution"));
    resize(DluX(252), DluY(127));
}
