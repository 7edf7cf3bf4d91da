#pragma once
// Column widths that fit what a list holds. A column is as wide as its preferred width, or wider
// when its widest cell, its heading or its least width needs more. When the list is too narrow for
// that, the columns first give up the room their texts do not use (in proportion to it), and only
// then cut texts, in proportion to what each column has over its heading and the text it must
// show whole: no
// column keeps unused room while another one's text is cut. A text that is still cut shows whole
// in its cell's tooltip (the lists set one on every cell). The last column stretches to the list's
// edge.

#include <vector>

#include <QObject>
#include <QString>

class QTableView;

struct ColumnWidth {
    int preferred = 0; // pixels, when the texts need no more
    QString whole;     // a text the column always shows whole (empty: none)
};

// Sets the widths for the list's rows and its present width.
void FitColumns(QTableView& table, const std::vector<ColumnWidth>& columns);

// Keeps a list's columns fitted: after Schedule (queued, so many row changes fit once) and
// whenever the list's visible area is resized. Owned by the list (its Qt child).
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QTableView& table);
    void SetWidths(std::vector<ColumnWidth> widths);
    void Schedule();
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView& table_;
    std::vector<ColumnWidth> widths_;
    bool pending_ = false;
};
