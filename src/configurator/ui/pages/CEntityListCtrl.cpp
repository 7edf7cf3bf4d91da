/*
 * Builds the modality table and keeps its rows sortable by entity rather than by text. The
 * constructor sets whole-row, read-only selection and the column titles and widths from the
 * Telvane constants. It hands those widths to a ColumnFitter, giving the port and host name
 * columns a sample text they must fit. AddEntity puts an EntityCell in every column; each cell
 * keeps the entity address and its column, so Qt's sort compares rows through
 * Telvane::CompareEntities. Any change to the rows schedules a fit, and a header click re-sorts
 * through SortAgain.
 */
#include "configurator/ui/pages/CEntityListCtrl.h"

#include <QHeaderView>

#include "configurator/core/pages/EntityListCtrlLogic.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// A cell that sorts by the entity of its row in its own column.
class EntityCell : public QTableWidgetItem {
public:
    EntityCell(const QString& text, DcmEntity* entity, int column)
        : QTableWidgetItem(text, UserType), entity_(entity), column_(column)
    {
        // The tooltip carries the full text, so a cell cut short by a narrow column can still be
        // read.
        setToolTip(text);
    }

    DcmEntity* Entity() const { return entity_; }

    // Qt's sort calls this on the items of the sort column; it compares entities only when both
    // items are EntityCells and falls back to plain text order otherwise.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const auto* cell = dynamic_cast<const EntityCell*>(&other);
        if (cell == nullptr)
            return QTableWidgetItem::operator<(other);
        return Telvane::CompareEntities(entity_, cell->entity_, column_) < 0;
    }

private:
    DcmEntity* entity_;
    int column_;
};

// What the port and host name columns always show whole.
const char* const kWidestPort = "65535";
const char* const kTypicalHostName = "pacs01.radiology.example";

} // namespace

CEntityListCtrl::CEntityListCtrl(QWidget* parent) : QTableWidget(parent), fitter_(new ColumnFitter(*this))
{
    SetControlName(*this, ControlNames::Entities::kList);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows are as high as one line of the font plus 6 pixels, for example 19 for a 13-pixel font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);

    setColumnCount(Telvane::kEntityColumnCount);
    QStringList titles;
    for (const char* title : Telvane::kEntityColumnTitles)
        titles << QString::fromLatin1(title);
    setHorizontalHeaderLabels(titles);
    std::vector<ColumnWidth> widths;
    // Each column starts at its preset width, and the fitter gets the same width; columns other
    // than port and host name get an empty sample text.
    for (int column = 0; column < Telvane::kEntityColumnCount; ++column) {
        setColumnWidth(column, Telvane::kEntityColumnWidths[column]);
        ColumnWidth width{Telvane::kEntityColumnWidths[column], {}};
        if (column == Telvane::kEntityColumnPort)
            width.whole = QString::fromLatin1(kWidestPort);
        else if (column == Telvane::kEntityColumnHostName)
            width.whole = QString::fromLatin1(kTypicalHostName);
        widths.push_back(width);
    }
    fitter_->SetWidths(std::move(widths));

    // A header click sorts; the list starts sorted by name, ascending.
    header->setSortIndicator(Telvane::kEntityColumnName, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // sortIndicatorChanged fires when a clickable header section is clicked; SortAgain then reads
    // the new column and order back from the header.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { SortAgain(); });
}

void CEntityListCtrl::DeleteAllItems()
{
    clearSelection();
    setRowCount(0);
    // A fit is only queued here, so clearing and refilling the list leads to a queued fit instead
    // of one per call.
    fitter_->Schedule();
}

void CEntityListCtrl::AddEntity(DcmEntity* entity)
{
    const int row = rowCount();
    // Sorting is never switched on for the table, so the new row stays last until SortAgain runs.
    insertRow(row);
    for (int column = 0; column < Telvane::kEntityColumnCount; ++column) {
        // A null entity still gets a full row of empty texts, and each cell keeps the null
        // address.
        const std::string text = entity != nullptr ? Telvane::EntityColumnText(*entity, column) : std::string();
        setItem(row, column, new EntityCell(QString::fromStdString(text), entity, column));
    }
    fitter_->Schedule();
}

void CEntityListCtrl::FitColumns()
{
    fitter_->Fit();
}

void CEntityListCtrl::SortAgain()
{
    sortItems(horizontalHeader()->sortIndicatorSection(), horizontalHeader()->sortIndicatorOrder());
}

int CEntityListCtrl::GetSelectedCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int CEntityListCtrl::SelectedRow() const
{
    const auto rows = selectionModel()->selectedRows();
    // Returns -1 both when nothing is selected and when several rows are.
    return rows.size() == 1 ? rows.front().row() : -1;
}

void CEntityListCtrl::SelectRow(int row)
{
    // ClearAndSelect with Rows drops any previous selection and selects the whole row.
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

DcmEntity* CEntityListCtrl::EntityAt(int row) const
{
    // item() yields null for a row out of range, and the cast yields null for a foreign item;
    // either way the result is null.
    const auto* cell = dynamic_cast<const EntityCell*>(item(row, 0));
    return cell != nullptr ? cell->Entity() : nullptr;
}

QStringList CEntityListCtrl::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < columnCount(); ++column) {
        const QTableWidgetItem* cell = item(row, column);
        // A missing cell adds an empty text, so the list always has columnCount() entries.
        texts << (cell != nullptr ? cell->text() : QString());
    }
    return texts;
}
