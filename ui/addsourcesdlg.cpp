/*
 * Sets up an empty tool window with its title and a size in dialog units.
 */
#include "addsourcesdlg.h"

#include "dlu.h"

CAddSourcesDlg::CAddSourcesDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Add Data sources"));
    resize(DluX(412), DluY(201));
}

void CAddSourcesDlg::EnableButtons(bool) {}

void CAddSourcesDlg::RefreshFromSim() {}
