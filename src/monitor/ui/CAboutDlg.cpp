#include "CAboutDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "MonitorIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), picture_(AboutPicture())
{
    setObjectName(QStringLiteral("100"));
    setFixedSize(picture_.size());
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Holding the mouse and the keyboard, a press anywhere on the screen closes the box.
    grabMouse();
    grabKeyboard();
}

void CAboutDlg::hideEvent(QHideEvent* event)
{
    releaseKeyboard();
    releaseMouse();
    QDialog::hideEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    CloseBox();
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButtons closing = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    if ((event->button() & closing) == 0) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    CloseBox();
}

void CAboutDlg::CloseBox()
{
    releaseKeyboard();
    releaseMouse();
    // Queued, as a posted close would be: the press that closes the box is fully handled first.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}
