/*
 * Orders list texts case-insensitively by folding ASCII letters one way or the other. It finds
 * where a new item goes in a list sorted by CompareNoCase, and InsertSorted uses that row to
 * insert the item.
 */
#include "configurator/core/controls/SortedListBoxLogic.h"

#include <algorithm>

namespace Telvane {

namespace {

template <typename Fold>
int CompareFolded(const std::string& a, const std::string& b, Fold fold)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned x = fold(a[i]);
        const unsigned y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int CompareNoCase(const std::string& a, const std::string& b)
{
    return CompareFolded(a, b, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    });
}

int CompareStringsNoCase(const std::string& a, const std::string& b)
{
    return CompareFolded(a, b, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
    });
}

int SortedInsertRow(const std::vector<std::string>& items, const std::string& text)
{
    // upper_bound returns the first item that sorts strictly after text, so for {"a", "B", "b",
    // "c"} and "B" the row is 3. The items must already be in this order.
    const auto at =
        std::upper_bound(items.begin(), items.end(), text, [](const std::string& value, const std::string& item) {
            return CompareNoCase(value, item) < 0;
        });
    return static_cast<int>(at - items.begin());
}

int InsertSorted(std::vector<std::string>& items, const std::string& text)
{
    const int row = SortedInsertRow(items, text);
    items.insert(items.begin() + row, text);
    return row;
}

} // namespace Telvane
