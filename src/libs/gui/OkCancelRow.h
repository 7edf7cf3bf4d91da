#pragma once
// The row of OK and Cancel buttons at the foot of a dialog. OK is the dialog's default button;
// the buttons are named ControlNames::kOk and ControlNames::kCancel. The dialog connects them
// itself (OK usually checks its fields before it accepts).

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

struct OkCancelRow {
    QPushButton* ok;
    QPushButton* cancel;
};

// Where the row puts its buttons: at the right edge or in the middle.
enum class RowPlace { Right, Centre };

// Adds the row to layout; the buttons are children of dialog.
OkCancelRow AddOkCancelRow(QBoxLayout& layout, QWidget& dialog, const QString& okText, const QString& cancelText,
                           RowPlace place = RowPlace::Right);
