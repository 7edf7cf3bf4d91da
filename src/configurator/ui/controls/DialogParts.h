#pragma once
// The kit the configuration program's pages and dialogs are built from: the caption of its
// message boxes, the OK/Cancel row (OkCancelRow.h), widgets made with their names
// (ControlNames.h), the fields of a tag address, and the Add/Edit/Delete commands of the list
// editors.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "gui/ControlName.h"
#include "gui/OkCancelRow.h"
#include "configurator/ui/controls/CEditEx.h"

class QMenu;

// The caption of the program's message boxes.
inline const QString kTelvane = QStringLiteral("Telvane");

// A widget of type T made as T(args..., parent) and named id.
template <typename T, typename... Args>
T* Named(ControlName id, QWidget* parent, Args&&... args)
{
    auto* widget = new T(std::forward<Args>(args)..., parent);
    SetControlName(*widget, id);
    return widget;
}

// A push button named `id` that never becomes the dialog's default button on its own.
inline QPushButton* CommandButton(const QString& text, ControlName id, QWidget* parent)
{
    auto* button = Named<QPushButton>(id, parent, text);
    button->setAutoDefault(false);
    return button;
}

// A label showing text, named id.
inline QLabel* NamedLabel(const QString& text, ControlName id, QWidget* parent)
{
    return Named<QLabel>(id, parent, text);
}

// A check box (or another button with a text, such as a radio button) named id.
template <typename Button = QCheckBox>
Button* NamedCheck(const QString& text, ControlName id, QWidget* parent)
{
    return Named<Button>(id, parent, text);
}

// A text field named id.
inline CEditEx* NamedEdit(ControlName id, QWidget* parent)
{
    return Named<CEditEx>(id, parent);
}

// A field named id that takes whole numbers from minimum to maximum.
inline CEditEx* NumberEdit(ControlName id, std::int64_t minimum, std::int64_t maximum, QWidget* parent)
{
    auto* edit = NamedEdit(id, parent);
    edit->SetMode(Telvane::EditFilter::kInteger);
    edit->SetRange(minimum, maximum);
    return edit;
}

// The fields of a tag address (the attribute dialogs' tags, sequence tags and item numbers):
// a field named id for four hexadecimal digits (a tag's group or element), and a NumberEdit
// as wide as six digits.
CEditEx* MakeHexEdit(ControlName id, QWidget* parent);
CEditEx* MakeNumberEdit(ControlName id, std::int64_t minimum, std::int64_t maximum, QWidget* parent);
// The dictionary name beside a pair of tag fields: room for a long name, and a longer one ends
// in "..." with the whole name in the label's tooltip (text() is always the whole name).
QLabel* MakeNameLabel(ControlName id, QWidget* parent);
// Shows a stored item number in an item field (Telvane::ItemFieldNumber; empty when the field
// cannot show it).
void ShowItem(CEditEx& edit, int storedItem);

// One command of a list editor's context menu (Add, Edit, Delete and the like): the item's name,
// text and state, and what it runs, guarded under the name `where`.
struct ListCommand {
    ControlName id;
    QString text;
    bool enabled;
    const char* where;
    std::function<void()> run;
};

// Appends the commands to menu as items, in their order; context owns the connections.
void AddListCommands(QMenu& menu, QObject& context, const std::vector<ListCommand>& commands);
