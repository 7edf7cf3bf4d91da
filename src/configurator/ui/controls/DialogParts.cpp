/*
 * Builds the tag-address fields, the dictionary-name label and the list-editor menu items that the
 * header declares, sizing each field from its font's text width so it fits the content it expects.
 * The name label paints its own text, cutting it with an ellipsis, and copies the whole text into
 * its tooltip on any repaint where the two differ. ShowItem turns a stored item number into field
 * text. AddListCommands wires each menu item to its command through RunGuarded.
 */
#include "configurator/ui/controls/DialogParts.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include "gui/SlotGuard.h"
#include "configurator/core/controls/TagText.h"

namespace {

// A long dictionary name the label always shows whole.
const char* const kLongName = "ReferencedPerformedProcedureStepSequence";

// A one-line label that cuts a text too long for it with "...", and keeps the whole text in its
// tooltip (brought up to date when it is painted, which comes before any hover).
class NameLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the text itself instead of calling QLabel::paintEvent, so a text wider than the
    // contents rectangle is cut at the right with an ellipsis rather than clipped.
    void paintEvent(QPaintEvent*) override
    {
        // The tooltip is reset only when the text has changed since it was last copied.
        if (toolTip() != text())
            setToolTip(text());
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        // visualAlignment mirrors left and right alignment for right-to-left layouts, so the
        // ellipsis still ends the reading direction.
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

} // namespace

CEditEx* MakeHexEdit(ControlName id, QWidget* parent)
{
    auto* edit = NamedEdit(id, parent);
    edit->SetHexMode();
    // The width is the advance of five "D"s plus 12 pixels, one glyph more than the four hex
    // digits of a group or element.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("DDDDD")) + 12);
    return edit;
}

CEditEx* MakeNumberEdit(ControlName id, std::int64_t minimum, std::int64_t maximum, QWidget* parent)
{
    auto* edit = NumberEdit(id, minimum, maximum, parent);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 12);
    return edit;
}

QLabel* MakeNameLabel(ControlName id, QWidget* parent)
{
    auto* label = Named<NameLabel>(id, parent);
    // The minimum width is the pixel advance of the long name in this font, so layouts never
    // squeeze the label below it; longer names are cut by paintEvent.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(kLongName)));
    return label;
}

void ShowItem(CEditEx& edit, int storedItem)
{
    // When ItemFieldNumber gives no number, the field is cleared rather than left holding an
    // earlier value.
    if (const auto number = Telvane::ItemFieldNumber(storedItem))
        edit.SetValue(static_cast<std::uint64_t>(*number));
    else
        edit.setText(QString());
}

void AddListCommands(QMenu& menu, QObject& context, const std::vector<ListCommand>& commands)
{
    for (const ListCommand& command : commands) {
        QAction* item = menu.addAction(command.text);
        SetControlName(*item, command.id);
        item->setEnabled(command.enabled);
        // The lambda copies where and run, so each item keeps working after the commands vector is
        // gone; with context as receiver, the connection ends when context is destroyed.
        QObject::connect(item, &QAction::triggered, &context,
                         [where = command.where, run = command.run] { RunGuarded(where, run); });
    }
}
