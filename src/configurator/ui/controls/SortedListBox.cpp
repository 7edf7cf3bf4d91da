/*
 * Keeps a QListWidget sorted by asking SortedInsertRow for the insertion row among the widget's
 * current texts, which ListBoxItems copies out as UTF-8 strings. SetListBoxItems reloads the
 * widget in the given order without sorting.
 */
#include "configurator/ui/controls/SortedListBox.h"

#include <QListWidget>

#include "configurator/core/controls/SortedListBoxLogic.h"

int AddSortedItem(QListWidget& list, const QString& text)
{
    // Each insert copies every current text first, so its cost grows with the list's length.
    const int row = Telvane::SortedInsertRow(ListBoxItems(list), text.toStdString());
    list.insertItem(row, text);
    return row;
}

std::vector<std::string> ListBoxItems(const QListWidget& list)
{
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        items.push_back(list.item(row)->text().toStdString());
    return items;
}

void SetListBoxItems(QListWidget& list, const std::vector<std::string>& items)
{
    // No sorting happens here; later AddSortedItem calls land at the right rows only if the texts
    // given are already in order.
    list.clear();
    for (const std::string& item : items)
        list.addItem(QString::fromStdString(item));
}
