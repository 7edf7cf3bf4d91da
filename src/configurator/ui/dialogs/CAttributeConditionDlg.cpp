#include "dialogs/CAttributeConditionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/CAttributeActionForms.h"
#include "controls/CEditEx.h"
#include "controls/CheckPrompter.h"
#include "dialogs/CRegexTestDlg.h"
#include "Prompter.h"
#include "SlotGuard.h"
#include "controls/TagText.h"
#include "controls/ControlNames.h"

using namespace actionform;
using Condition = Dicom::DcmAttributeCondition;

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::uint16_t Hex(const CEditEx& edit)
{
    return static_cast<std::uint16_t>(edit.GetValue());
}

QLabel* Label(const QString& text, ControlName id, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    SetControlName(*label, id);
    return label;
}

} // namespace

CAttributeConditionDlg::CAttributeConditionDlg(Prompter& prompter, Condition* condition, QWidget* parent)
    : QDialog(parent), prompter_(prompter), condition_(condition)
{
    setWindowTitle(QStringLiteral("Attribute Condition"));
    auto* layout = new QVBoxLayout(this);

    QGridLayout* grid = AddGroupBox(QString(), this, layout);
    type_ = new QComboBox(this);
    SetControlName(*type_, ControlNames::Condition::kType);
    description_ = MakeEdit(ControlNames::Condition::kDescription, this);
    isTrue_ = MakeCheck(ControlNames::Condition::kIsTrue, QStringLiteral("Condition is true"), this);
    isRegex_ = MakeCheck(ControlNames::Condition::kIsRegex, QStringLiteral("Use regular expression (not wildcard matching)"), this);
    pattern_ = MakeEdit(ControlNames::Condition::kPattern, this);
    test_ = new QPushButton(QStringLiteral("Test"), this);
    SetControlName(*test_, ControlNames::Condition::kTest);
    test_->setAutoDefault(false);
    tagGroup_ = MakeHexEdit(ControlNames::TagAddress::kTagGroup, this);
    tagElement_ = MakeHexEdit(ControlNames::TagAddress::kTagElement, this);
    tagName_ = MakeNameLabel(ControlNames::TagAddress::kTagName, this);
    inSequence_ = MakeCheck(ControlNames::TagAddress::kInSequence, QStringLiteral("In sequence"), this);
    seqGroup_ = MakeHexEdit(ControlNames::TagAddress::kSeqGroup, this);
    seqElement_ = MakeHexEdit(ControlNames::TagAddress::kSeqElement, this);
    seqName_ = MakeNameLabel(ControlNames::TagAddress::kSeqName, this);
    item_ = MakeNumberEdit(ControlNames::TagAddress::kItem, telvane::kMinItemNumber, telvane::kMaxItemNumber, this);

    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(pattern_, 1);
    patternRow->addWidget(test_);
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    grid->addWidget(type_, 0, 1);
    grid->addWidget(Label(QStringLiteral("Description"), ControlNames::Condition::kDescriptionLabel, this), 1, 0);
    grid->addWidget(description_, 1, 1);
    grid->addWidget(isTrue_, 2, 0, 1, 2);
    grid->addWidget(isRegex_, 3, 0, 1, 2);
    grid->addWidget(Label(QStringLiteral("Pattern (for comparison)"), ControlNames::Condition::kPatternLabel, this), 4, 0);
    grid->addLayout(patternRow, 4, 1);
    grid->addWidget(Label(QStringLiteral("Attribute tag (gggg,eeee)"), ControlNames::TagAddress::kTagLabel, this), 5, 0);
    grid->addLayout(TagRow(tagGroup_, tagElement_, tagName_), 5, 1);
    grid->addWidget(inSequence_, 6, 0, 1, 2);
    grid->addWidget(Label(QStringLiteral("Sequence tag (gggg,eeee)"), ControlNames::TagAddress::kSeqLabel, this), 7, 0);
    grid->addLayout(TagRow(seqGroup_, seqElement_, seqName_), 7, 1);
    grid->addWidget(Label(QStringLiteral("Sequence item (1 to 999)"), ControlNames::TagAddress::kItemLabel, this), 8, 0);
    grid->addWidget(item_, 8, 1, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    SetControlName(*ok_, ControlNames::kOk);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlName(*cancel, ControlNames::kCancel);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, GuardedSlot("CAttributeConditionDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(test_, &QPushButton::clicked, this, GuardedSlot("CAttributeConditionDlg::OnTest", [this] { OnTest(); }));
    // The name labels follow every change of their fields, also those made while filling (empty
    // fields keep an empty label until they are typed into).
    for (CEditEx* edit : {tagGroup_, tagElement_})
        connect(edit, &QLineEdit::textChanged, this,
                GuardedSlot("CAttributeConditionDlg::OnTagChanged", [this] { OnTagChanged(); }));
    for (CEditEx* edit : {seqGroup_, seqElement_})
        connect(edit, &QLineEdit::textChanged, this,
                GuardedSlot("CAttributeConditionDlg::OnSequenceTagChanged", [this] { OnSequenceTagChanged(); }));

    OnInitDialog();

    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CAttributeConditionDlg::UpdateControls", [this] { UpdateControls(); }));
    connect(inSequence_, &QCheckBox::toggled, this,
            GuardedSlot("CAttributeConditionDlg::UpdateControls", [this] { UpdateControls(); }));
}

void CAttributeConditionDlg::OnInitDialog()
{
    for (int type = 0; type < telvane::kConditionTypeCount; ++type)
        type_->addItem(FromUtf8(telvane::ConditionTypeName(type)));
    description_->setMaxLength(telvane::kConditionDescriptionLimit);
    pattern_->setMaxLength(telvane::kConditionPatternLimit);

    if (condition_) {
        type_->setEnabled(false);
        ShowValues(telvane::ConditionValuesOf(*condition_));
    } else {
        ShowValues(telvane::AttributeConditionValues());
    }
    UpdateControls();
}

void CAttributeConditionDlg::ShowValues(const telvane::AttributeConditionValues& values)
{
    type_->setCurrentIndex(values.type >= 0 && values.type < telvane::kConditionTypeCount ? values.type : -1);
    description_->setText(FromUtf8(values.description));
    isTrue_->setChecked(values.isTrue);
    isRegex_->setChecked(values.isRegex);
    pattern_->setText(FromUtf8(values.pattern));
    // A new condition and the AE-title types leave the tag fields empty.
    if (values.type == Condition::Exists || values.type == Condition::Compare) {
        tagGroup_->SetValue(values.tagGroup);
        tagElement_->SetValue(values.tagElement);
    }
    inSequence_->setChecked(values.inSequence);
    if (values.inSequence) {
        seqGroup_->SetValue(values.seqGroup);
        seqElement_->SetValue(values.seqElement);
    }
    ShowItem(*item_, values.item);
}

void CAttributeConditionDlg::UpdateControls()
{
    const telvane::ConditionControlStates states =
        telvane::ConditionFieldStates(type_->currentIndex(), inSequence_->isChecked());
    description_->setEnabled(states.description);
    isTrue_->setEnabled(states.isTrue);
    isRegex_->setEnabled(states.isRegex);
    pattern_->setEnabled(states.pattern);
    tagGroup_->setEnabled(states.tagFields);
    tagElement_->setEnabled(states.tagFields);
    inSequence_->setEnabled(states.sequenceBox);
    seqGroup_->setEnabled(states.sequenceFields);
    seqElement_->setEnabled(states.sequenceFields);
    item_->setEnabled(states.sequenceFields);
    test_->setEnabled(states.test);
    ok_->setEnabled(states.ok);
}

void CAttributeConditionDlg::OnTagChanged()
{
    tagName_->setText(FromUtf8(telvane::GetTagNameText(Hex(*tagGroup_), Hex(*tagElement_))));
}

void CAttributeConditionDlg::OnSequenceTagChanged()
{
    seqName_->setText(FromUtf8(telvane::GetSequenceTagNameText(Hex(*seqGroup_), Hex(*seqElement_))));
}

void CAttributeConditionDlg::OnTest()
{
    CRegexTestDlg::TestFields(prompter_, this, *pattern_, nullptr);
}

telvane::AttributeConditionValues CAttributeConditionDlg::ReadValues() const
{
    telvane::AttributeConditionValues values;
    values.type = type_->currentIndex();
    values.description = description_->text().toStdString();
    values.isTrue = isTrue_->isChecked();
    values.isRegex = isRegex_->isChecked();
    values.pattern = pattern_->text().toStdString();
    values.tagGroup = Hex(*tagGroup_);
    values.tagElement = Hex(*tagElement_);
    values.inSequence = inSequence_->isChecked();
    values.seqGroup = Hex(*seqGroup_);
    values.seqElement = Hex(*seqElement_);
    values.item = static_cast<int>(item_->GetValue());
    return values;
}

void CAttributeConditionDlg::OnOK()
{
    values_ = ReadValues();
    CheckPrompter prompt(prompter_, this);
    if (!telvane::CheckConditionValues(values_, prompt))
        return;
    if (condition_)
        StoreCondition(*condition_);
    accept();
}

int CAttributeConditionDlg::DoModal()
{
    return prompter_.Exec(*this);
}

void CAttributeConditionDlg::StoreCondition(Condition& condition) const
{
    telvane::StoreConditionValues(values_, condition);
}

std::unique_ptr<Condition> CAttributeConditionDlg::CreateCondition() const
{
    return telvane::CreateConditionFromValues(values_);
}
