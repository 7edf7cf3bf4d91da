#pragma once
// The list of the AE title mapping page: a report list whose header sorts. A click on a column
// header sorts by that column (a second click on the same column reverses the order); the
// header shows the sort column and direction, and Sort() applies them again after the rows were
// rebuilt. Rows compare with Telvane::CompareMappingRows (case-insensitive).

#include <QStringList>

#include "configurator/ui/controls/CReportListCtrl.h"
#include "gui/ControlName.h"

class CMappingListCtrl : public CReportListCtrl {
    Q_OBJECT
public:
    CMappingListCtrl(ControlName id, QWidget* parent);

    // The header's sort column, or -1 before the list was first sorted.
    int GetSortColumn() const { return sortColumn_; }
    bool IsAscending() const { return ascending_; }

    // Sorts the rows by the column and direction and shows them in the header. The selected row
    // stays selected.
    void Sort(int column, bool ascending = true);
    // Sorts again by the header's column and direction; by column 0 ascending when it has none.
    void Resort();

protected:
    // Negative, zero or positive: how row a sorts against row b by the column.
    virtual int OnCompareItems(const QStringList& a, const QStringList& b, int column) const;

private:
    void OnHeaderClicked(int column);

    int sortColumn_ = -1;
    bool ascending_ = true;
};
