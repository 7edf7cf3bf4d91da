/*
 * Computes three widths for each column: a floor (heading or whole text), a fit (widest cell) and
 * a want (preferred). FitColumns then shrinks them toward the viewport width in two stages through
 * GiveUp. ColumnFitter keeps the ColumnWidth list and folds repeated Schedule calls and viewport
 * resizes into one queued Fit through its pending_ flag. A direct Fit clears that flag, so a fit
 * already queued then does nothing.
 */
#include "configurator/ui/controls/ColumnFit.h"

#include <algorithm>
#include <numeric>

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// Takes `excess` pixels from the widths, from each in proportion to what it has over its floor.
void GiveUp(std::vector<int>& widths, const std::vector<int>& floors, int excess)
{
    // spare is the total room above the floors; cut is capped by it, so no width ever falls below
    // its floor.
    int spare = 0;
    for (size_t i = 0; i < widths.size(); ++i)
        spare += widths[i] - floors[i];
    if (excess <= 0 || spare <= 0)
        return;
    const int cut = std::min(excess, spare);
    std::vector<int> taken(widths.size(), 0);
    int given = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // The product is taken in long long so it cannot overflow int. Example: widths 100 and 60,
        // floors 40 and 40, excess 30: spare is 80, taken is 22 and 7, which is 29 after rounding
        // down.
        taken[i] = static_cast<int>(static_cast<long long>(cut) * (widths[i] - floors[i]) / spare);
        given += taken[i];
    }
    // What rounding left goes to the columns with the most spare room.
    for (size_t i = 0; given < cut && i < widths.size(); ++i) {
        if (widths[i] - taken[i] > floors[i]) {
            ++taken[i];
            ++given;
        }
    }
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] -= taken[i];
}

} // namespace

void FitColumns(QTableView& table, const std::vector<ColumnWidth>& columns)
{
    const QAbstractItemModel* model = table.model();
    QHeaderView* header = table.horizontalHeader();
    if (model == nullptr || header == nullptr)
        return;
    const int count = model->columnCount();
    const int rows = model->rowCount();
    const int grid = table.showGrid() ? 1 : 0;
    std::vector<int> want(static_cast<size_t>(count)), fit(want), floor(want);
    for (int c = 0; c < count; ++c) {
        const auto i = static_cast<size_t>(c);
        // Columns beyond the given list get ColumnWidth{}: no preferred width and no whole text,
        // so only their contents and headings count.
        const ColumnWidth given = i < columns.size() ? columns[i] : ColumnWidth{};
        int content = 0;
        for (int r = 0; r < rows; ++r)
            content = std::max(content, table.sizeHintForIndex(model->index(r, c)).width() + grid);
        int least = 0;
        if (!given.whole.isEmpty()) {
            // The room a cell takes for that text, as the style sizes an item view's cell.
            QStyleOptionViewItem option;
            option.initFrom(&table);
            option.font = table.font();
            option.fontMetrics = table.fontMetrics();
            option.features = QStyleOptionViewItem::HasDisplay;
            option.text = given.whole;
            least = table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &table).width() + grid;
        }
        // Example: heading hint 50, widest cell 80 and preferred 120 give a floor of 50, a fit of
        // 80 and a want of 120.
        floor[i] = std::max(least, header->sectionSizeHint(c));
        fit[i] = std::max(content, floor[i]);
        want[i] = std::max(fit[i], given.preferred);
    }
    const int available = table.viewport()->width();
    const int wanted = std::accumulate(want.begin(), want.end(), 0);
    const int fitting = std::accumulate(fit.begin(), fit.end(), 0);
    std::vector<int> widths = want;
    // There are three cases. If the wants fit, they are used as they are. Otherwise, if the fits
    // fit, only room above the fits is given up. Otherwise texts are cut down toward the floors,
    // and when even the floors overrun the viewport the columns stay at their floors.
    if (wanted > available) {
        if (fitting <= available) {
            GiveUp(widths, fit, wanted - available); // unused room only
        } else {
            widths = fit;
            GiveUp(widths, floor, fitting - available); // texts are cut
        }
    }
    for (int c = 0; c < count; ++c)
        header->resizeSection(c, widths[static_cast<size_t>(c)]);
}

ColumnFitter::ColumnFitter(QTableView& table) : QObject(&table), table_(table)
{
    // The viewport's width, not the table's, is the room FitColumns divides, so the viewport's
    // resizes are the ones watched.
    table_.viewport()->installEventFilter(this);
}

void ColumnFitter::SetWidths(std::vector<ColumnWidth> widths)
{
    widths_ = std::move(widths);
    Schedule();
}

void ColumnFitter::Schedule()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Fit may have run directly since this call was queued; then pending_ is false and the
            // columns are not fitted twice.
            if (pending_)
                Fit();
        },
        Qt::QueuedConnection);
}

void ColumnFitter::Fit()
{
    // The flag is cleared first, so any Schedule from here on queues a new pass.
    pending_ = false;
    FitColumns(table_, widths_);
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_.viewport() && event->type() == QEvent::Resize)
        Schedule();
    // Returning false lets the viewport still handle the event itself.
    return false;
}
