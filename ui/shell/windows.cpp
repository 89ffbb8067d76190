#include "ui/shell/windows.h"

// Set by the main frame while it lives.
CAddSourcesDlg* dlg_dsadd = nullptr;
CSourceDisplayDlg* dlg_dsshow = nullptr;
CBandwidthDlg* dlg_bwshow = nullptr;
CStatsDlg* dlg_display = nullptr;
CResolutionDlg* dlg_zoom = nullptr;
