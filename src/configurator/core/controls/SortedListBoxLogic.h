#pragma once
// The orders of the configuration program's sorted lists: the list boxes (case-insensitive, a
// new item goes after the items equal to it) and the sortable list views.

#include <string>
#include <vector>

namespace Telvane {

// Case-insensitive order of the list boxes: the texts with A-Z folded to a-z, compared byte by
// byte (so by code point); negative, zero or positive.
int CompareNoCase(const std::string& a, const std::string& b);
// Case-insensitive order of the sortable list views (modalities, AE title mappings): the texts
// with a-z upper-cased, compared byte by byte (so "_" sorts after the letters); other bytes are
// compared as they are. Negative, zero or positive.
int CompareStringsNoCase(const std::string& a, const std::string& b);
// The row at which a sorted list box puts a new item: after every item that does not sort
// after it (equal items keep the order in which they came).
int SortedInsertRow(const std::vector<std::string>& items, const std::string& text);
// Inserts the text at its sorted row and returns the row.
int InsertSorted(std::vector<std::string>& items, const std::string& text);

} // namespace Telvane
