/*
 * Builds a read-only report list on QTableWidget. SetColumns sets the headings and hands each
 * preferred width to the ColumnFitter made in the constructor. AddRow and DeleteAllItems change
 * the rows and then queue a fit, and the selection queries read the selection model. Each row's
 * object address is kept as a quintptr in column 0's Qt::UserRole, where ItemData reads it back.
 * Call SetColumns before AddRow, since AddRow makes cells only for the columns that already exist.
 */
#include "configurator/ui/controls/CReportListCtrl.h"

#include <QHeaderView>

#include "gui/SlotGuard.h"

CReportListCtrl::CReportListCtrl(ControlName id, QWidget* parent)
    : QTableWidget(parent), fitter_(new ColumnFitter(*this))
{
    SetControlName(*this, id);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    // Rows are the font's line height plus 6 pixels: a 16-pixel font gives 22-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Keep the selection's own colour while the list has no focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    // The lambda drops the clicked row and column; listeners learn the row from SelectedRow after
    // the signal.
    connect(this, &QTableWidget::cellDoubleClicked, this,
            GuardedSlot("CReportListCtrl::OnDoubleClick", [this] { emit rowActivated(); }));
}

void CReportListCtrl::SetColumns(const std::vector<std::pair<QString, int>>& columns)
{
    setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const auto& column : columns)
        titles << column.first;
    setHorizontalHeaderLabels(titles);
    std::vector<ColumnWidth> widths;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        setColumnWidth(i, columns[static_cast<size_t>(i)].second);
        // Each column gets an empty whole text, so only its heading, its cells and its preferred
        // width set its size; SetWidths also queues a fit.
        widths.push_back({columns[static_cast<size_t>(i)].second, {}});
    }
    fitter_->SetWidths(std::move(widths));
}

void CReportListCtrl::FitColumns()
{
    fitter_->Fit();
}

void CReportListCtrl::DeleteAllItems()
{
    clearSelection();
    setRowCount(0);
    fitter_->Schedule();
}

void CReportListCtrl::AddRow(const QStringList& cells, void* data)
{
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        // Missing cells become empty and extra ones are dropped: with three columns, the cells
        // {"a"} give "a", "" and "".
        auto* item = new QTableWidgetItem(column < cells.size() ? cells[column] : QString());
        item->setToolTip(item->text());
        if (column == 0)
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
        setItem(row, column, item);
    }
    fitter_->Schedule();
}

int CReportListCtrl::GetSelectedCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int CReportListCtrl::GetSelectionMark() const
{
    return currentRow();
}

int CReportListCtrl::SelectedRow() const
{
    const auto rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

void CReportListCtrl::SelectRow(int row)
{
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void* CReportListCtrl::ItemData(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? reinterpret_cast<void*>(cell->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

QStringList CReportListCtrl::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < columnCount(); ++column) {
        const QTableWidgetItem* cell = item(row, column);
        // A row out of range yields one empty string per column, not an empty list.
        texts << (cell ? cell->text() : QString());
    }
    return texts;
}
