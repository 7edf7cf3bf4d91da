#pragma once
// A list of rows with columns, as the pages and rule dialogs show their lists: grid lines,
// whole rows selected, one row at a time, the selection always shown, no in-place editing, and
// a header whose clicks do not sort (the rows stay in list order). Each row carries the address
// of the object it shows (not owned). The columns fit what they hold (ColumnFit.h), after the rows
// change and when the list is resized; every cell's tooltip is its whole text.

#include <utility>
#include <vector>

#include <QStringList>
#include <QTableWidget>

#include "configurator/ui/controls/ColumnFit.h"
#include "gui/ControlName.h"

class CReportListCtrl : public QTableWidget {
    Q_OBJECT
public:
    // id: the control's name.
    CReportListCtrl(ControlName id, QWidget* parent);

    // The columns, left-aligned: title and preferred width in pixels.
    void SetColumns(const std::vector<std::pair<QString, int>>& columns);
    // Fits the columns now (it also happens by itself, queued, after the rows change).
    void FitColumns();
    void DeleteAllItems();
    // Appends a row with these cell texts and object address.
    void AddRow(const QStringList& cells, void* data);

    // The number of selected rows (0 or 1).
    int GetSelectedCount() const;
    // The row the selection was last put on (the current row), or -1. It may be a row that is
    // no longer selected.
    int GetSelectionMark() const;
    // The selected row when exactly one is selected, else -1.
    int SelectedRow() const;
    // Selects the row and makes it the current one.
    void SelectRow(int row);
    // The object address of a row (null for a row out of range).
    void* ItemData(int row) const;
    // The texts of a row's cells.
    QStringList RowTexts(int row) const;

signals:
    // A row was double-clicked.
    void rowActivated();

private:
    ColumnFitter* fitter_;
};
