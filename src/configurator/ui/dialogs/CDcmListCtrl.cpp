/*
 * Shows the rows of a DcmListModel as a read-only, single-selection table. ShowDataset and
 * CompareDataset hand the dataset to the model, and Render then copies the model's rows into the
 * cells in each row's colour. Initialize has to run first to create the four columns. Render
 * writes no more cells than columnCount, so before Initialize the rows stay empty.
 */
#include "configurator/ui/dialogs/CDcmListCtrl.h"

#include <QHeaderView>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

namespace {

struct Column {
    const char* heading;
    int width;
};
// Default column widths in pixels. Only the Tag column can be widened by Initialize.
constexpr Column kColumns[] = {{"Tag", 80}, {"VR", 40}, {"Value", 330}, {"Name", 250}};

} // namespace

CDcmListCtrl::CDcmListCtrl(QWidget* parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep a fixed height of the font height plus 4.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // The base colour is set to white so the list stays white whatever the desktop palette is.
    // Render sets each cell's background to match.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

void CDcmListCtrl::Initialize(unsigned extendedStyle)
{
    // A style of 0 keeps the constructor's defaults: no grid, item selection and no tool tips.
    // kFlatScrollBars is never tested.
    if (extendedStyle != 0) {
        setShowGrid((extendedStyle & kGridLines) != 0);
        setSelectionBehavior((extendedStyle & kFullRowSelect) != 0 ? QAbstractItemView::SelectRows
                                                                   : QAbstractItemView::SelectItems);
        infoTips_ = (extendedStyle & kInfoTip) != 0;
    }
    setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headings;
    for (const Column& column : kColumns)
        headings << QString::fromLatin1(column.heading);
    setHorizontalHeaderLabels(headings);
    // The tag column takes at least a tag two levels deep in this font.
    const int tagWidth = fontMetrics().horizontalAdvance(QStringLiteral("    (0000,0000)")) + 12;
    for (int i = 0; i < columnCount(); ++i)
        setColumnWidth(i, i == 0 ? std::max(kColumns[i].width, tagWidth) : kColumns[i].width);
}

void CDcmListCtrl::ShowDataset(DcmDataset* dataset)
{
    model_.ShowDataset(dataset);
    Render();
}

void CDcmListCtrl::CompareDataset(DcmDataset* dataset)
{
    model_.CompareDataset(dataset);
    Render();
    // repaint draws at once instead of scheduling a paint, so the comparison colours show straight
    // away.
    viewport()->repaint();
}

// Black, and any value not listed, falls through to black.
QColor CDcmListCtrl::TextColour(Telvane::RowColour colour)
{
    switch (colour) {
    case Telvane::RowColour::Grey: return QColor(128, 128, 128);
    case Telvane::RowColour::Red: return QColor(255, 0, 0);
    case Telvane::RowColour::Black: break;
    }
    return QColor(0, 0, 0);
}

void CDcmListCtrl::Render()
{
    // Updates are off while every cell is rewritten, so the table redraws once at the end instead
    // of once per cell.
    setUpdatesEnabled(false);
    const auto& rows = model_.Rows();
    // setRowCount trims extra rows or adds empty ones. Cells are created only where missing and
    // are reused otherwise.
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const Telvane::DcmListRow& row = rows[static_cast<size_t>(r)];
        const QColor colour = TextColour(row.colour);
        const QString cells[] = {QString::fromStdString(row.tagText), QString::fromStdString(row.vr),
                                 QString::fromStdString(row.shownValue), QString::fromStdString(row.name)};
        for (int c = 0; c < 4 && c < columnCount(); ++c) {
            QTableWidgetItem* cell = item(r, c);
            if (cell == nullptr) {
                cell = new QTableWidgetItem;
                setItem(r, c, cell);
            }
            cell->setText(cells[c]);
            cell->setForeground(colour);
            cell->setBackground(Qt::white);
            // With tips off the tip is set to empty, so a reused cell loses any tip it held
            // before.
            cell->setToolTip(infoTips_ ? cells[c] : QString());
        }
    }
    setUpdatesEnabled(true);
}
