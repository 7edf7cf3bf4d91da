#pragma once
// What several of the wizard's pages are made of: the wrapped texts of the steps and the look of
// the texts of the exterior pages (welcome and finish).

class CFontStatic;
class QLabel;
class QString;
class QWidget;

// A label showing text, wrapped at the page's width.
QLabel* WrappedText(QWidget* parent, const QString& text);

// The exterior pages' texts: Verdana in the title colour on the window colour, wrapped; flags are
// CFontStatic's (kBold), always antialiased.
void StyleExteriorText(CFontStatic& text, int height, unsigned flags);
