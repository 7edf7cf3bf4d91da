#pragma once
// The modality list of the "DICOM Modalities" page: one row per configured entity with the
// columns Name, AE Title, Hostname, Port and Preferred TS; grid lines, whole rows selected (any
// number of them), and a header whose clicks sort the rows: texts without regard to case, the
// port by number (Telvane::CompareEntities). Each row carries the address of the entity it
// shows (not owned); the addresses are valid until the page rebuilds the list. The columns fit
// what they hold (ColumnFit.h), and never cut a five-digit port or a typical host name; every
// cell's tooltip is its whole text.

#include <QStringList>
#include <QTableWidget>

#include "configurator/ui/controls/ColumnFit.h"

struct DcmEntity;

class CEntityListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CEntityListCtrl(QWidget* parent = nullptr);

    void DeleteAllItems();
    // Appends a row showing the entity (not sorted in: SortAgain does that).
    void AddEntity(DcmEntity* entity);
    // Sorts by the header's sort column and direction (column 0 ascending until the user
    // clicks another).
    void SortAgain();

    int GetSelectedCount() const;
    // The row when exactly one row is selected, else -1.
    int SelectedRow() const;
    // Selects the row (alone) and makes it the current one.
    void SelectRow(int row);
    // The entity of a row (null for a row out of range).
    DcmEntity* EntityAt(int row) const;
    // The texts of a row's cells.
    QStringList RowTexts(int row) const;
    // Fits the columns now (it also happens by itself, queued, after the rows change).
    void FitColumns();

private:
    ColumnFitter* fitter_;
};
