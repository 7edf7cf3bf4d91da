#pragma once
// Small parts the configuration program's pages and dialogs share.

#include <QPushButton>
#include <QString>
#include "ControlName.h"

// The caption of the program's message boxes.
inline const QString kTelvane = QStringLiteral("Telvane");

// A push button named `id` (its object name, by which tests find it) that never becomes the
// dialog's default button on its own.
inline QPushButton* CommandButton(const QString& text, ControlName id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    SetControlName(*button, id);
    button->setAutoDefault(false);
    return button;
}
