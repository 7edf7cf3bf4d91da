/*
 * Offers the cipher suites named by Telvane::GetCipherSuiteNames that target_ does not already
 * hold, describes the chosen one, and on OK adds its name to target_, a list widget the caller
 * owns. A suite whose OpenSSL name IsCipherSuiteOffered rejects can still be chosen, but it is
 * grayed with a tooltip and gets a red note under its description. DoModal runs OnInitDialog
 * first, so the choices reflect the target as it is when the dialog opens.
 */
#include "configurator/ui/dialogs/CCipherSuitesDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/dialogs/CipherSuitesDlgLogic.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/core/controls/SortedListBoxLogic.h"
#include "configurator/ui/controls/SortedListBox.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

// Serves both as the tooltip of a grayed entry and as the red line under the description.
const QString kNotOffered = QStringLiteral("Not offered by the OpenSSL library of this installation");

} // namespace

CCipherSuitesDlg::CCipherSuitesDlg(Prompter& prompter, QListWidget& target, QWidget* parent)
    : QDialog(parent), prompter_(prompter), target_(target)
{
    Build();
}

void CCipherSuitesDlg::Build()
{
    setWindowTitle(QStringLiteral("Add cipher suite"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Cipher suite"), this);
    auto* grid = new QGridLayout(group);
    suites_ = new QComboBox(group);
    SetControlName(*suites_, ControlNames::CipherSuites::kSuites);
    suites_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(suites_, 0, 0, 1, 2);
    // Each row pairs a top-aligned caption with a word-wrapped value label at least 360 pixels
    // wide; OnSelChange fills the returned label.
    auto row = [&](int at, const QString& label, ControlName id) {
        auto* caption = new QLabel(label, group);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(caption, at, 0);
        auto* value = new QLabel(group);
        SetControlName(*value, id);
        value->setWordWrap(true);
        value->setMinimumWidth(360);
        grid->addWidget(value, at, 1);
        return value;
    };
    keyExchange_ = row(1, QStringLiteral("Key exchange:"), ControlNames::CipherSuites::kKeyExchange);
    encryption_ = row(2, QStringLiteral("Encryption:"), ControlNames::CipherSuites::kEncryption);
    secureHash_ = row(3, QStringLiteral("Secure Hash:"), ControlNames::CipherSuites::kSecureHash);
    note_ = row(4, QStringLiteral("Note:"), ControlNames::CipherSuites::kNote);
    // The availability row has no caption, and its palette's WindowText makes its text red.
    availability_ = row(5, QString(), ControlNames::CipherSuites::kAvailability);
    QPalette warning = availability_->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    availability_->setPalette(warning);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("CANCEL"));

    connect(suites_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CCipherSuitesDlg::OnSelChange", [this] { OnSelChange(); }));
    connect(ok, &QPushButton::clicked, this, GuardedSlot("CCipherSuitesDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CCipherSuitesDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CCipherSuitesDlg::OnInitDialog()
{
    // Names already in the target are left out and the rest are inserted in sorted order, so the
    // combo box lists only suites that can still be added.
    const std::vector<std::string> present = ListBoxItems(target_);
    std::vector<std::string> names;
    for (const std::string& name : Telvane::GetCipherSuiteNames())
        if (std::find(present.begin(), present.end(), name) == present.end())
            Telvane::InsertSorted(names, name);

    // The blocker stops clear and addItem from calling OnSelChange on every change; it is called
    // once, directly, at the end.
    const QSignalBlocker quiet(suites_);
    suites_->clear();
    for (const std::string& name : names) {
        suites_->addItem(QString::fromStdString(name));
        if (!Telvane::IsCipherSuiteOffered(Telvane::CipherSuiteToOpenSSL(name))) {
            const int index = suites_->count() - 1;
            suites_->setItemData(index, QColor(Qt::gray), Qt::ForegroundRole);
            suites_->setItemData(index, kNotOffered, Qt::ToolTipRole);
        }
    }
    // With no names left the index is -1, so OnSelChange does nothing and the labels stay empty.
    suites_->setCurrentIndex(suites_->count() > 0 ? 0 : -1);
    OnSelChange();
}

void CCipherSuitesDlg::OnSelChange()
{
    if (suites_->currentIndex() < 0)
        return;
    const std::string name = suites_->currentText().toStdString();
    std::string keyExchange, encryption, secureHash, note;
    // When DescribeCipherSuite fails, the labels keep the text of the suite shown before.
    if (!Telvane::DescribeCipherSuite(name, keyExchange, encryption, secureHash, note))
        return;
    keyExchange_->setText(QString::fromStdString(keyExchange));
    encryption_->setText(QString::fromStdString(encryption));
    secureHash_->setText(QString::fromStdString(secureHash));
    note_->setText(QString::fromStdString(note));
    availability_->setText(Telvane::IsCipherSuiteOffered(Telvane::CipherSuiteToOpenSSL(name)) ? QString()
                                                                                              : kNotOffered);
}

void CCipherSuitesDlg::OnOK()
{
    if (suites_->currentIndex() >= 0) {
        // If the target's items pass IsSortableCipherList the name goes in at its sorted place;
        // otherwise it is appended, keeping the order the list already has.
        if (Telvane::IsSortableCipherList(ListBoxItems(target_)))
            AddSortedItem(target_, suites_->currentText());
        else
            target_.addItem(suites_->currentText());
    }
    // OK accepts even with no suite selected, and then nothing is added.
    accept();
}
