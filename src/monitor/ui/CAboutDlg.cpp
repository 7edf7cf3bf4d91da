/*
 * Builds the About box around the monitor's drawn About picture.
 */
#include "monitor/ui/CAboutDlg.h"

#include "monitor/ui/MonitorIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CAboutBox(AboutPicture(), parent)
{
}
