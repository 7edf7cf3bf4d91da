#include "CAboutBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CAboutBox::CAboutBox(const QPixmap& picture, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), picture_(picture)
{
    setObjectName(QStringLiteral("100"));
    setFixedSize(picture_.size());
}

void CAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Holding the mouse and the keyboard, a press anywhere on the screen closes the box.
    grabMouse();
    grabKeyboard();
}

void CAboutBox::hideEvent(QHideEvent* event)
{
    releaseKeyboard();
    releaseMouse();
    QDialog::hideEvent(event);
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
    if ((event->button() & closing) == 0) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    CloseBox();
}

void CAboutBox::CloseBox()
{
    releaseKeyboard();
    releaseMouse();
    // Queued, as a posted close would be: the press that closes the box is fully handled first.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}
