#pragma once
// The status monitor's About box (see CAboutBox).

#include "gui/CAboutBox.h"

class CAboutDlg : public CAboutBox {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
