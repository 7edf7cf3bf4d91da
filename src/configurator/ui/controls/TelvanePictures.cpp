/*
 * Paints all of the configuration program's pictures with QPainter at run time instead of loading
 * image files. DrawMark draws the program's tile mark scaled to any box, and the icon, the start
 * banner and the About picture all use it. Filled gives the banner, the About picture and the
 * button pictures a vertical two-colour gradient background. ButtonPicture draws the two
 * start-dialog symbols on such a background. The geometry of the mark and of the button symbols is
 * given as fractions of the smaller side, so those pictures scale with the size requested.
 */
#include "configurator/ui/controls/TelvanePictures.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kNavy(0x1f, 0x3a, 0x5f);
const QColor kTeal(0x2a, 0x8c, 0x8c);

// The program's mark: a navy tile with three linked nodes (a router between two peers).
void DrawMark(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile is the largest square centred in box, so a box that is not square still gives a
    // square mark; every coordinate below is a fraction of s.
    const double s = std::min(box.width(), box.height());
    const QRectF tile(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    // The half-pixel inset keeps the antialiased edge inside the box; the corner radius is 18% of
    // the side.
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), s * 0.18, s * 0.18);
    const QPointF left(tile.left() + s * 0.22, tile.top() + s * 0.68);
    const QPointF middle(tile.center().x(), tile.top() + s * 0.32);
    const QPointF right(tile.right() - s * 0.22, tile.top() + s * 0.68);
    // The stroke grows with the tile but never drops below one pixel: s = 28 gives 2 px, while any
    // s under 14 gets the 1-pixel floor.
    painter.setPen(QPen(Qt::white, std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(left, middle);
    painter.drawLine(middle, right);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTeal.lighter(150));
    // The nodes are drawn after the lines so the circles cover the line ends; the middle node
    // comes last and is slightly larger.
    for (const QPointF& node : {left, right})
        painter.drawEllipse(node, s * 0.11, s * 0.11);
    painter.setBrush(Qt::white);
    painter.drawEllipse(middle, s * 0.13, s * 0.13);
    painter.restore();
}

QPixmap Filled(const QSize& size, const QColor& top, const QColor& bottom)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    // The gradient runs from y = 0 to the bottom edge, so the top colour fills the first row and
    // the bottom colour the last.
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0.0, top);
    shade.setColorAt(1.0, bottom);
    painter.fillRect(pixmap.rect(), shade);
    return pixmap;
}

// A button picture: a symbol on a light card.
QPixmap ButtonPicture(const QSize& size, bool wizard)
{
    QPixmap pixmap = Filled(size, QColor(0xf4, 0xf7, 0xfb), QColor(0xdc, 0xe6, 0xf0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol sits in a centred square of 80% of the smaller side; for a 100×80 picture that is
    // 64 px at (18, 8).
    const double s = std::min(size.width(), size.height()) * 0.8;
    const QRectF box((size.width() - s) / 2, (size.height() - s) / 2, s, s);
    if (wizard) {
        // A wand with a star at its tip.
        painter.setPen(QPen(kNavy, s / 12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.left() + s * 0.2, box.bottom() - s * 0.15),
                         QPointF(box.left() + s * 0.62, box.top() + s * 0.45));
        QPainterPath star;
        const QPointF c(box.left() + s * 0.7, box.top() + s * 0.35);
        // Ten points alternating between radius 0.24s and 0.1s make a five-pointed star; angles
        // start at -π/2, straight up because y grows downward, and step by 36°.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? s * 0.24 : s * 0.1;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0)
                star.moveTo(p);
            else
                star.lineTo(p);
        }
        // Closing the path joins the last inner point back to the first tip.
        star.closeSubpath();
        painter.setPen(QPen(kNavy.darker(120), 1));
        painter.setBrush(QColor(0xf2, 0xb1, 0x34));
        painter.drawPath(star);
    } else {
        // A form with lines and a pencil.
        const QRectF sheet(box.left() + s * 0.15, box.top() + s * 0.08, s * 0.55, s * 0.8);
        painter.setPen(QPen(kNavy, 1.5));
        painter.setBrush(Qt::white);
        painter.drawRect(sheet);
        painter.setPen(QPen(kTeal, s / 24));
        for (int i = 1; i <= 4; ++i) {
            // Four rule lines sit at 1/5.5 to 4/5.5 of the sheet's height, leaving about the
            // bottom 27% blank.
            const double y = sheet.top() + sheet.height() * i / 5.5;
            painter.drawLine(QPointF(sheet.left() + s * 0.07, y), QPointF(sheet.right() - s * 0.07, y));
        }
        // A thick flat-capped diagonal stroke stands for the pencil.
        painter.setPen(QPen(kNavy, s / 10, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(box.left() + s * 0.55, box.bottom() - s * 0.12),
                         QPointF(box.right() - s * 0.08, box.top() + s * 0.3));
    }
    return pixmap;
}

} // namespace

QIcon TelvaneIcon()
{
    QIcon icon;
    // Each size is drawn separately rather than scaled from one pixmap, so QIcon has an exact
    // pixmap at each of these sizes.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // The transparent fill matters because the mark's rounded corners leave the pixmap's
        // corners unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DrawMark(painter, QRectF(0, 0, size, size));
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap StartBannerPicture(const QSize& size)
{
    QPixmap pixmap = Filled(size, kNavy.lighter(130), kNavy);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark fills a square of the banner's height with a margin of 1/8 of it; a height of 80
    // gives a 10 px margin and a 60 px mark.
    const int margin = size.height() / 8;
    DrawMark(painter, QRectF(margin, margin, size.height() - 2 * margin, size.height() - 2 * margin));
    QFont title = painter.font();
    // The title is 2/5 of the height with a 10 px floor; at a height of 80 it is 32 px.
    title.setPixelSize(std::max(10, size.height() * 2 / 5));
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // Both text boxes start at x = height, just right of the mark's square. The title is
    // bottom-aligned in the top 3/5 and the subtitle top-aligned in the lower 2/5, so the two
    // lines meet at the 3/5 line.
    const QRect text(size.height(), 0, size.width() - size.height(), size.height() * 3 / 5);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Telvane"));
    QFont line = painter.font();
    // The subtitle is 1/7 of the height with an 8 px floor; a height of 80 gives 11 px.
    line.setPixelSize(std::max(8, size.height() / 7));
    line.setBold(false);
    painter.setFont(line);
    painter.setPen(QColor(0xcf, 0xe3, 0xf0));
    painter.drawText(QRect(size.height(), size.height() * 3 / 5, size.width() - size.height(), size.height() * 2 / 5),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Quendra router configuration"));
    return pixmap;
}

QPixmap WizardPicture(const QSize& size)
{
    return ButtonPicture(size, true);
}
QPixmap ManualPicture(const QSize& size)
{
    return ButtonPicture(size, false);
}

QPixmap SheetAboutPicture()
{
    // The size is fixed, and every coordinate below is in absolute pixels inside 310×215, so
    // changing the size means moving them too.
    const QSize size(310, 215);
    QPixmap pixmap = Filled(size, kNavy.lighter(140), kNavy.darker(110));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawMark(painter, QRectF(24, 24, 64, 64));
    QFont title = painter.font();
    title.setPixelSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(104, 28, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Telvane"));
    QFont text = painter.font();
    text.setPixelSize(13);
    text.setBold(false);
    painter.setFont(text);
    painter.setPen(QColor(0xcf, 0xe3, 0xf0));
    painter.drawText(QRect(104, 66, 200, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quendra router configuration"));
    // Word-wrapped and bottom-aligned in a box ending at y = 200, which leaves 15 px below the
    // text.
    painter.drawText(QRect(24, 150, 270, 50), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     QStringLiteral("Press any key or click to close."));
    return pixmap;
}
