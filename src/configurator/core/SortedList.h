#pragma once
// The order of the configuration program's sorted list boxes: case-insensitive, and a new item
// goes after the items equal to it.

#include <string>
#include <vector>

namespace telvane {

// Case-insensitive order of the list boxes: the texts with A-Z folded to a-z, compared byte by
// byte (so by code point); negative, zero or positive.
int CompareNoCase(const std::string& a, const std::string& b);
// The row at which a sorted list box puts a new item: after every item that does not sort
// after it (equal items keep the order in which they came).
int SortedInsertRow(const std::vector<std::string>& items, const std::string& text);
// Inserts the text at its sorted row and returns the row.
int InsertSorted(std::vector<std::string>& items, const std::string& text);

} // namespace telvane
