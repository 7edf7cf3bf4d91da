/*
 * Creates both buttons as children of the dialog, names them and makes OK the default.
 */
#include "gui/OkCancelRow.h"

#include <QBoxLayout>
#include <QPushButton>

#include "gui/ControlName.h"

OkCancelRow AddOkCancelRow(QBoxLayout& layout, QWidget& dialog, const QString& okText, const QString& cancelText,
                           RowPlace place)
{
    OkCancelRow row{new QPushButton(okText, &dialog), new QPushButton(cancelText, &dialog)};
    SetControlName(*row.ok, ControlNames::kOk);
    SetControlName(*row.cancel, ControlNames::kCancel);
    row.ok->setDefault(true);
    // A leading stretch pushes the buttons to the right edge. On Centre, a second stretch balances
    // it, so they sit in the middle.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(row.ok);
    buttons->addWidget(row.cancel);
    if (place == RowPlace::Centre)
        buttons->addStretch(1);
    // The outer layout takes over the new row layout.
    layout.addLayout(buttons);
    return row;
}
