/*
 * Edits the three options through public fields. The caller fills the fields,
 * DoDataExchange(false) copies them to the controls, and OK copies the controls back before
 * closing. Cancel leaves the fields untouched.
 */
#include "monitor/ui/COptionDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

#include "monitor/model/OmbrelMonitor.h"
#include "monitor/ui/ControlNames.h"
#include "gui/OkCancelRow.h"

COptionDlg::COptionDlg(QWidget* parent) : QDialog(parent)
{
    SetControlName(*this, ControlNames::Options::kDialog);
    setWindowTitle(QStringLiteral("Options"));

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    startVisibleBox_ = new QCheckBox(QStringLiteral(" Start application visible"), general);
    SetControlName(*startVisibleBox_, ControlNames::Options::kStartVisible);
    dailyCounterBox_ = new QCheckBox(QStringLiteral(" Daily counter (reset values on midnight)"), general);
    SetControlName(*dailyCounterBox_, ControlNames::Options::kDailyCounter);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(startVisibleBox_);
    generalLayout->addWidget(dailyCounterBox_);

    auto* refresh = new QGroupBox(QStringLiteral("Refresh Cycle"), this);
    // The edit and its arrows in one control; the arrows step by one millisecond.
    refreshEdit_ = new QSpinBox(refresh);
    SetControlName(*refreshEdit_, ControlNames::Options::kRefreshTime);
    // The range starts at the monitor's minimum refresh time, so the dialog cannot return less
    // than 10 ms; the top is the largest int the spin box holds.
    refreshEdit_->setRange(Ombrel::kMinRefreshTime, std::numeric_limits<int>::max());
    // Typed text out of range is pulled to the nearest bound instead of reverting; for example, 3
    // becomes 10.
    refreshEdit_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    refreshEdit_->setAlignment(Qt::AlignRight);
    auto* refreshLayout = new QHBoxLayout(refresh);
    refreshLayout->addWidget(refreshEdit_, 1);
    refreshLayout->addWidget(new QLabel(QStringLiteral("ms"), refresh));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(refresh);
    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &COptionDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COptionDlg::reject);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void COptionDlg::DoDataExchange(bool save)
{
    if (save) {
        // interpretText takes in text still being typed, so value() reflects it even if the edit
        // never lost focus.
        refreshEdit_->interpretText();
        startVisible = startVisibleBox_->isChecked() ? 1 : 0;
        dailyCounter = dailyCounterBox_->isChecked() ? 1 : 0;
        refreshTime = refreshEdit_->value();
    } else {
        startVisibleBox_->setChecked(startVisible != 0);
        dailyCounterBox_->setChecked(dailyCounter != 0);
        // A refreshTime below 10 is shown as 10 because of the range.
        refreshEdit_->setValue(refreshTime);
    }
}

void COptionDlg::accept()
{
    DoDataExchange(true);
    QDialog::accept();
}
