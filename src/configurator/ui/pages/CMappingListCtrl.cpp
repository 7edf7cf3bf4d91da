/*
 * Adds header sorting to the report list by rebuilding it. Sort copies each row's texts, data and
 * selected flag, stable-sorts the copies with OnCompareItems, clears the list and adds the rows
 * back in order. Header clicks and Resort both go through Sort, which records the column and
 * direction for the next call.
 */
#include "configurator/ui/pages/CMappingListCtrl.h"

#include <algorithm>
#include <vector>

#include <QHeaderView>

#include "configurator/core/pages/MappingListCtrlLogic.h"
#include "gui/SlotGuard.h"

CMappingListCtrl::CMappingListCtrl(ControlName id, QWidget* parent) : CReportListCtrl(id, parent)
{
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            GuardedSlot("CMappingListCtrl::OnHeaderClicked", [this](int column) { OnHeaderClicked(column); }));
}

int CMappingListCtrl::OnCompareItems(const QStringList& a, const QStringList& b, int column) const
{
    // Only the first two cells take part; a row with fewer cells compares as if the missing ones
    // were empty.
    const Telvane::MappingRow left{a.value(0).toStdString(), a.value(1).toStdString()};
    const Telvane::MappingRow right{b.value(0).toStdString(), b.value(1).toStdString()};
    return Telvane::CompareMappingRows(left, right, column);
}

void CMappingListCtrl::OnHeaderClicked(int column)
{
    // For example, two clicks on column 1 sort it ascending and then descending, and a click on
    // another column starts ascending again.
    Sort(column, column == sortColumn_ ? !ascending_ : true);
}

void CMappingListCtrl::Resort()
{
    if (sortColumn_ < 0)
        Sort(0, true);
    else
        Sort(sortColumn_, ascending_);
}

void CMappingListCtrl::Sort(int column, bool ascending)
{
    sortColumn_ = column;
    ascending_ = ascending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

    struct Row {
        QStringList cells;
        void* data;
        bool selected;
    };
    std::vector<Row> rows;
    // The selection is taken before the rows are cleared; when SelectedRow() gives -1, no row is
    // marked.
    const int selected = SelectedRow();
    for (int row = 0; row < rowCount(); ++row)
        rows.push_back({RowTexts(row), ItemData(row), row == selected});
    // A stable sort keeps rows that compare equal in their current order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int order = OnCompareItems(a.cells, b.cells, column);
        return ascending ? order < 0 : order > 0;
    });
    DeleteAllItems();
    for (const Row& row : rows) {
        AddRow(row.cells, row.data);
        if (row.selected)
            SelectRow(rowCount() - 1);
    }
}
