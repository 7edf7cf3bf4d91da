/*
 * Small builders shared by the wizard pages: a word-wrapped label, and the font, colour and
 * background used for the welcome and finish texts.
 */
#include "configurator/ui/wizard/WizardPageParts.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

#include "configurator/ui/controls/CFontStatic.h"

namespace {

const QColor kTitleColour(1, 182, 232);

} // namespace

QLabel* WrappedText(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

void StyleExteriorText(CFontStatic& text, int height, unsigned flags)
{
    // kAntialiased is added to whatever flags the caller passes.
    text.SetFontStyle(QStringLiteral("Verdana"), height, kTitleColour, flags | CFontStatic::kAntialiased);
    text.SetBackgroundColor(text.palette().color(QPalette::Base));
    text.setWordWrap(true);
}
