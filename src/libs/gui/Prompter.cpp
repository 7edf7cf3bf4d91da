#include "Prompter.h"

#include <QDialog>
#include <QMessageBox>

void QtPrompter::Message(QWidget* parent, Icon icon, const QString& title, const QString& text)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == Icon::Warning)
        boxIcon = QMessageBox::Warning;
    else if (icon == Icon::Critical)
        boxIcon = QMessageBox::Critical;
    QMessageBox box(boxIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

int QtPrompter::Exec(QDialog& dialog)
{
    return dialog.exec();
}
