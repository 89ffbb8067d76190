#pragma once
// The five modeless tool windows, created by the main frame at its creation
// in this order and owned by it. The core never touches them; the main
// frame's shell does, on the core's behalf.
class CAddSourcesDlg;
class CSourceDisplayDlg;
class CBandwidthDlg;
class CStatsDlg;
class CResolutionDlg;

extern CAddSourcesDlg* dlg_dsadd;
extern CSourceDisplayDlg* dlg_dsshow;
extern CBandwidthDlg* dlg_bwshow;
extern CStatsDlg* dlg_display;
extern CResolutionDlg* dlg_zoom;
