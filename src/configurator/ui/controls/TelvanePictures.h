#pragma once
// The configuration program's pictures, drawn at run time and found by their resource numbers.

#include <QIcon>
#include <QPixmap>

// The program's icon (icon 129), several sizes.
QIcon TelvaneIcon();
// The start dialog's banner (bitmap 164).
QPixmap StartBannerPicture(const QSize& size);
// The start dialog's buttons: the wizard (bitmap 147) and manual configuration (bitmap 148).
QPixmap WizardPicture(const QSize& size);
QPixmap ManualPicture(const QSize& size);
// The About box of the configuration sheet (bitmap 199).
QPixmap SheetAboutPicture();
