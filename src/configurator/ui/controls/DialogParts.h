#pragma once
// Small parts the configuration program's pages and dialogs share.

#include <QPushButton>
#include <QString>

// The caption of the program's message boxes.
inline const QString kTelvane = QStringLiteral("Telvane");

// A push button named `id` (its object name, by which tests find it) that never becomes the
// dialog's default button on its own.
inline QPushButton* CommandButton(const QString& text, const char* id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    return button;
}
