#pragma once
// The sorted list boxes of the configuration program's dialogs: a QListWidget whose items stay in
// the case-insensitive order of Telvane::SortedInsertRow, whatever order they are added in.

#include <string>
#include <vector>

#include <QString>

class QListWidget;

// Adds the text at its sorted row (duplicates are allowed) and returns the row.
int AddSortedItem(QListWidget& list, const QString& text);
// The items as UTF-8 texts, in list order.
std::vector<std::string> ListBoxItems(const QListWidget& list);
// Replaces the items with these texts (already sorted).
void SetListBoxItems(QListWidget& list, const std::vector<std::string>& items);
