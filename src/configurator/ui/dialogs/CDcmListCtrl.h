#pragma once
// The dataset list of the attribute rule test: a dataset as an indented list of its elements
// (Tag, VR, Value, Name), and a second dataset compared with those rows in colours (the rows
// themselves are Telvane::DcmListModel's).

#include <QTableWidget>

#include "configurator/core/dialogs/DcmListCtrlLogic.h"

class DcmDataset;

class CDcmListCtrl : public QTableWidget {
    Q_OBJECT
public:
    // Extended styles of Initialize.
    enum ExtendedStyle : unsigned {
        kGridLines = 0x0001,
        kFullRowSelect = 0x0020,
        kFlatScrollBars = 0x0100, // the desktop's own scroll bars are used either way
        kInfoTip = 0x0400,        // a cell's full text as its tool tip
    };

    explicit CDcmListCtrl(QWidget* parent = nullptr);

    // Applies the styles (when not 0) and inserts the four columns.
    void Initialize(unsigned extendedStyle);
    // Replaces all rows by the dataset's (none for null).
    void ShowDataset(DcmDataset* dataset);
    // Marks the differences between the rows and the dataset and redraws at once.
    void CompareDataset(DcmDataset* dataset);

    const Telvane::DcmListModel& Model() const { return model_; }
    // The colour the row's texts are drawn in.
    static QColor TextColour(Telvane::RowColour colour);

private:
    void Render();

    Telvane::DcmListModel model_;
    bool infoTips_ = false;
};
