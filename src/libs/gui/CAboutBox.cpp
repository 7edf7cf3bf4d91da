/*
 * Shows the picture in a frameless pop-up dialog of exactly its size and closes it through a
 * queued reject when a key, or the left, right or middle mouse button, is pressed.
 */
#include "gui/CAboutBox.h"

#include "gui/ControlName.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CAboutBox::CAboutBox(const QPixmap& picture, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), picture_(picture)
{
    SetControlName(*this, ControlNames::kAboutBox);
    // With this Qt attribute, the mouse press that closes the pop-up is not replayed to the widget
    // under the pointer.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedSize(picture_.size());
}

void CAboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void CAboutBox::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    CloseBox();
}

void CAboutBox::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButtons closing = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    // Presses of other buttons, such as extra side buttons, are accepted and swallowed, and the
    // box stays open.
    if ((event->button() & closing) == 0) {
        event->accept();
        return;
    }
    event->accept();
    CloseBox();
}

void CAboutBox::CloseBox()
{
    // Queued, as a posted close would be: the press that closes the box is fully handled first.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}
