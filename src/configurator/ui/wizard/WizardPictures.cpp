/*
 * Paints the wizard's pictures in code with QPainter: a tall gradient watermark with a title and
 * rings, and small diagrams of one network or of two joined networks. Network draws a dashed
 * outline, a router box near the top and three modality icons along the bottom, each joined to the
 * router by a line. TwoNetworks places two of these side by side and links their routers. The
 * diagrams start from a transparent canvas, while the gradient fills the whole watermark.
 */
#include "configurator/ui/wizard/WizardPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace WizardPictures {

namespace {

const QColor kBlue(1, 182, 232);
const QColor kDark(20, 60, 100);

void Modality(QPainter& painter, QPointF centre)
{
    painter.setPen(QPen(kDark, 1.5));
    painter.setBrush(Qt::white);
    // The screen is 18 by 12 and spans y-7 to y+5; the stand runs from its bottom edge at y+5 down
    // to a 12-wide foot at y+9.
    painter.drawRect(QRectF(centre.x() - 9, centre.y() - 7, 18, 12));
    painter.drawLine(QPointF(centre.x(), centre.y() + 5), QPointF(centre.x(), centre.y() + 9));
    painter.drawLine(QPointF(centre.x() - 6, centre.y() + 9), QPointF(centre.x() + 6, centre.y() + 9));
}

void Router(QPainter& painter, QRectF box, const QString& name)
{
    painter.setPen(QPen(kDark, 1.5));
    painter.setBrush(kBlue);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, name);
}

// A network: its outline, three modalities and the router joined to them.
void Network(QPainter& painter, QRectF area, const QString& router, const QString& label)
{
    painter.setPen(QPen(kDark, 1, Qt::DashLine));
    painter.setBrush(QColor(235, 247, 252));
    painter.drawRoundedRect(area, 10, 10);
    // The router box is 52 by 22, centred horizontally and 10 below the area's top.
    const QRectF box(area.center().x() - 26, area.top() + 10, 52, 22);
    const double y = area.bottom() - 22;
    // The modalities sit at a quarter, a half and three quarters of the width; for example, width
    // 108 gives steps of 27, so x is left+27, left+54 and left+81.
    const double step = area.width() / 4;
    for (int i = 1; i <= 3; ++i) {
        const QPointF modality(area.left() + step * i, y);
        painter.setPen(QPen(kDark, 1));
        // Each line ends at modality.y-7, the top of the screen Modality draws. The lines are
        // drawn before the router, so the box covers their start.
        painter.drawLine(QPointF(box.center().x(), box.bottom()), QPointF(modality.x(), modality.y() - 7));
        Modality(painter, modality);
    }
    Router(painter, box, router);
    painter.setPen(kDark);
    QFont font = painter.font();
    font.setBold(false);
    font.setPixelSize(10);
    painter.setFont(font);
    // The label takes the bottom 12 pixels of the area.
    painter.drawText(QRectF(area.left(), area.bottom() - 12, area.width(), 12), Qt::AlignCenter, label);
}

QPixmap Canvas(int width, int height)
{
    QPixmap pixmap(width, height);
    // Filled as transparent because a new QPixmap's contents are not initialised.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap Watermark()
{
    QPixmap pixmap(164, 600);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, pixmap.height());
    gradient.setColorAt(0, kBlue);
    gradient.setColorAt(1, kDark);
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    for (int i = 0; i < 6; ++i)
        painter.drawEllipse(QPointF(82, 480), 20.0 + 22 * i, 20.0 + 22 * i);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 30, pixmap.width(), 30), Qt::AlignCenter, QStringLiteral("Quendra"));
    return pixmap;
}

QPixmap TwoNetworks()
{
    QPixmap pixmap = Canvas(250, 96);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Network(painter, QRectF(2, 2, 108, 92), QStringLiteral("A"), QStringLiteral("Network A"));
    Network(painter, QRectF(140, 2, 108, 92), QStringLiteral("B"), QStringLiteral("Network B"));
    painter.setPen(QPen(kBlue, 3));
    // The link runs at y 23, the middle of both router boxes. A's box spans x 30 to 82 and B's
    // spans 168 to 220, so the line joins their facing edges.
    painter.drawLine(QPointF(82, 23), QPointF(168, 23));
    return pixmap;
}

QPixmap SingleNetwork()
{
    QPixmap pixmap = Canvas(250, 96);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The router name is empty, so the box shows no text.
    Network(painter, QRectF(60, 2, 130, 92), QString(), QStringLiteral("Network"));
    return pixmap;
}

} // namespace WizardPictures
