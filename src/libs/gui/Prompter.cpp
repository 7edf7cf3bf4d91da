/*
 * Maps the Prompter calls onto modal QMessageBox and QDialog::exec calls. Each call blocks until
 * the box closes and turns the pressed button into an Answer.
 */
#include "gui/Prompter.h"

#include <QDialog>
#include <QMessageBox>

namespace {

// Information leaves the switch and shares the final return with any value the enum does not name.
QMessageBox::Icon BoxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Critical: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
    case Prompter::Icon::Information: break;
    }
    return QMessageBox::Information;
}

} // namespace

void QtPrompter::Message(QWidget* parent, Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

Prompter::Answer QtPrompter::Ask(QWidget* parent, Icon icon, const QString& title, const QString& text, Buttons buttons)
{
    // Yes and No are always shown, and Cancel is added only for YesNoCancel.
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel)
        shown |= QMessageBox::Cancel;
    QMessageBox box(BoxIcon(icon), title, text, shown, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // The escape button is what Esc or closing the box returns, so a YesNo box reports No and a
    // YesNoCancel box reports Cancel.
    box.setEscapeButton(buttons == Buttons::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
    const int pressed = box.exec();
    if (pressed == QMessageBox::Yes)
        return Answer::Yes;
    if (pressed == QMessageBox::No)
        return Answer::No;
    // Any other result from exec is mapped the same way as the escape button.
    return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

int QtPrompter::Exec(QDialog& dialog)
{
    return dialog.exec();
}
