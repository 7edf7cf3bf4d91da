/*
 * Paints every monitor picture with QPainter instead of loading files. Draw maps each IconId to a
 * coloured lamp or to the program mark. MonitorIcon collects one pixmap per size into a QIcon, and
 * AboutPicture composes a fixed 310 by 198 image from a gradient, the mark and text.
 */
#include "monitor/ui/MonitorIcons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A lamp: a shaded disc in the given colour.
QPixmap Lamp(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc is inset 12% on each side so that the pen and antialiasing stay inside the pixmap;
    // for example, size 16 gives a disc at 1.92 with a diameter of 12.16.
    const QRectF disc(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
    // The highlight centre sits up and to the left of the disc centre (at 0.38 of the size), which
    // lights the lamp from the top-left.
    QRadialGradient shade(disc.center() - QPointF(size * 0.12, size * 0.12), size * 0.5);
    shade.setColorAt(0.0, colour.lighter(170));
    shade.setColorAt(1.0, colour);
    painter.setBrush(shade);
    // The outline width grows with size but is never below one pixel; for example, it is 3 px at
    // size 48.
    painter.setPen(QPen(colour.darker(160), std::max(1.0, size / 16.0)));
    painter.drawEllipse(disc);
    return pixmap;
}

// The program's mark: a blue tile with a pulse line; a green dot when something is active.
QPixmap Mark(bool active, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x4c, 0x7e));
    // The tile is inset by half a pixel so that its antialiased edge is not clipped.
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);

    QPainterPath pulse;
    pulse.moveTo(s * 0.10, s * 0.55);
    pulse.lineTo(s * 0.32, s * 0.55);
    pulse.lineTo(s * 0.42, s * 0.25);
    pulse.lineTo(s * 0.55, s * 0.80);
    pulse.lineTo(s * 0.64, s * 0.55);
    pulse.lineTo(s * 0.90, s * 0.55);
    painter.setBrush(Qt::NoBrush);
    // The line width s/12 has a floor of one pixel; at 16 px it is 1.33.
    painter.setPen(QPen(Qt::white, std::max(1.0, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(pulse);

    if (active) {
        painter.setPen(QPen(Qt::white, std::max(1.0, s / 20.0)));
        painter.setBrush(QColor(0x2e, 0xc2, 0x4a));
        // The dot sits in the top-right corner and is painted last, on top of the tile.
        painter.drawEllipse(QRectF(s * 0.58, s * 0.04, s * 0.38, s * 0.38));
    }
    return pixmap;
}

QPixmap Draw(Ombrel::IconId id, int size)
{
    switch (id) {
    case Ombrel::kIconMain: return Mark(false, size);
    case Ombrel::kIconTrayActive: return Mark(true, size);
    case Ombrel::kIconIdle: return Lamp(QColor(0x9a, 0x9a, 0x9a), size);
    case Ombrel::kIconUnknownState: return Lamp(QColor(0xd0, 0x30, 0x30), size);
    case Ombrel::kIconActive: return Lamp(QColor(0x2e, 0xb0, 0x40), size);
    case Ombrel::kIconPending: return Lamp(QColor(0xe8, 0xa8, 0x20), size);
    // Numbers outside 130..135, such as the About picture's 139, give a null pixmap.
    default: return {};
    }
}

} // namespace

QIcon MonitorIcon(Ombrel::IconId id)
{
    QIcon icon;
    // Each size is drawn separately rather than scaled, so QIcon can pick the closest size for
    // each use.
    for (int size : {16, 20, 24, 32, 48})
        icon.addPixmap(Draw(id, size));
    return icon;
}

QPixmap AboutPicture()
{
    QPixmap picture(310, 198);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0.0, QColor(0x2b, 0x4c, 0x7e));
    sky.setColorAt(1.0, QColor(0x10, 0x1c, 0x30));
    painter.fillRect(picture.rect(), sky);
    // The mark is drawn in its active form at 64 px, beside the title.
    painter.drawPixmap(24, 24, Mark(true, 64));

    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(22);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(104, 28, 190, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ombrel"));
    QFont text = painter.font();
    text.setPointSize(9);
    text.setBold(false);
    painter.setFont(text);
    painter.drawText(QRect(104, 66, 190, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version 1.0"));
    painter.drawText(QRect(24, 118, 270, 40), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Shows the state and the counters of the Quendra router."));
    painter.setPen(QColor(0xb0, 0xc0, 0xd8));
    painter.drawText(QRect(24, 166, 270, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Press any key or click to close."));
    return picture;
}
