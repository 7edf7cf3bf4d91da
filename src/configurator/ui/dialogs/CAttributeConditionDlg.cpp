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

QLabel* Label(const QString& text, const char* id, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (id)
        label->setObjectName(QString::fromLatin1(id));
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
    type_->setObjectName(QStringLiteral("1132"));
    description_ = MakeEdit("1137", this);
    isTrue_ = MakeCheck("1151", QStringLiteral("Condition is true"), this);
    isRegex_ = MakeCheck("1152", QStringLiteral("Use regular expression (not wildcard matching)"), this);
    pattern_ = MakeEdit("1154", this);
    test_ = new QPushButton(QStringLiteral("Test"), this);
    test_->setObjectName(QStringLiteral("1155"));
    test_->setAutoDefault(false);
    tagGroup_ = MakeHexEdit("1156", this);
    tagElement_ = MakeHexEdit("1045", this);
    tagName_ = MakeNameLabel("1157", this);
    inSequence_ = MakeCheck("1153", QStringLiteral("In sequence"), this);
    seqGroup_ = MakeHexEdit("1046", this);
    seqElement_ = MakeHexEdit("1047", this);
    seqName_ = MakeNameLabel("1158", this);
    item_ = MakeNumberEdit("1048", telvane::kMinItemNumber, telvane::kMaxItemNumber, this);

    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(pattern_, 1);
    patternRow->addWidget(test_);
    grid->addWidget(Label(QStringLiteral("Type"), nullptr, this), 0, 0);
    grid->addWidget(type_, 0, 1);
    grid->addWidget(Label(QStringLiteral("Description"), "1140", this), 1, 0);
    grid->addWidget(description_, 1, 1);
    grid->addWidget(isTrue_, 2, 0, 1, 2);
    grid->addWidget(isRegex_, 3, 0, 1, 2);
    grid->addWidget(Label(QStringLiteral("Pattern (for comparison)"), "1139", this), 4, 0);
    grid->addLayout(patternRow, 4, 1);
    grid->addWidget(Label(QStringLiteral("Attribute tag (gggg,eeee)"), "1138", this), 5, 0);
    grid->addLayout(TagRow(tagGroup_, tagElement_, tagName_), 5, 1);
    grid->addWidget(inSequence_, 6, 0, 1, 2);
    grid->addWidget(Label(QStringLiteral("Sequence tag (gggg,eeee)"), "1141", this), 7, 0);
    grid->addLayout(TagRow(seqGroup_, seqElement_, seqName_), 7, 1);
    grid->addWidget(Label(QStringLiteral("Sequence item (1 to 999)"), "1142", this), 8, 0);
    grid->addWidget(item_, 8, 1, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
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
