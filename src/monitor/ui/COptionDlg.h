#pragma once
// The Options dialog: start visible, daily counter reset and the refresh period.

#include <QDialog>

class QCheckBox;
class QSpinBox;

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionDlg(QWidget* parent = nullptr);

    // The caller sets all three before showing the dialog and reads them after OK.
    int startVisible = 1;
    int dailyCounter = 1;
    int refreshTime = 0;

    // Controls <- fields (false; call it before showing) or fields <- controls (true; OK does).
    void DoDataExchange(bool save);

public slots:
    void accept() override;

private:
    QCheckBox* startVisibleBox_;
    QCheckBox* dailyCounterBox_;
    QSpinBox* refreshEdit_;
};
