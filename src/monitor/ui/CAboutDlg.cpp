#include "CAboutDlg.h"

#include "MonitorIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CAboutBox(AboutPicture(), parent) {}
