#include "dialogs/CAttributeActionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "attributes/DcmAttributeBase.h"
#include "dialogs/CAttributeActionForms.h"
#include "controls/CEditEx.h"
#include "controls/CheckPrompter.h"
#include "Prompter.h"
#include "SlotGuard.h"
#include "controls/TagText.h"
#include "controls/ControlNames.h"

using namespace actionform;
using Action = Dicom::DcmAttributeAction;

namespace {

constexpr int kTypeCount = Action::ConvertToUtf8 + 1;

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

CAttributeActionDlg::CAttributeActionDlg(Prompter& prompter, Action* action, QWidget* parent)
    : QDialog(parent), prompter_(prompter), action_(action)
{
    setWindowTitle(QStringLiteral("Attribute Action"));
    auto* layout = new QVBoxLayout(this);

    QGridLayout* general = AddGroupBox(QStringLiteral("General"), this, layout);
    type_ = new QComboBox(this);
    SetControlName(*type_, ControlNames::Action::kType);
    description_ = MakeEdit(ControlNames::Action::kDescription, this);
    general->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    general->addWidget(type_, 0, 1);
    general->addWidget(Label(QStringLiteral("Description"), ControlNames::Action::kDescriptionLabel, this), 1, 0);
    general->addWidget(description_, 1, 1);

    QGridLayout* target = AddGroupBox(QStringLiteral("Target attribute"), this, layout);
    tagGroup_ = MakeHexEdit(ControlNames::TagAddress::kTagGroup, this);
    tagElement_ = MakeHexEdit(ControlNames::TagAddress::kTagElement, this);
    tagName_ = MakeNameLabel(ControlNames::TagAddress::kTagName, this);
    inSequence_ = MakeCheck(ControlNames::TagAddress::kInSequence, QStringLiteral("Tag in sequence"), this);
    seqGroup_ = MakeHexEdit(ControlNames::TagAddress::kSeqGroup, this);
    seqElement_ = MakeHexEdit(ControlNames::TagAddress::kSeqElement, this);
    seqName_ = MakeNameLabel(ControlNames::TagAddress::kSeqName, this);
    item_ = MakeNumberEdit(ControlNames::TagAddress::kItem, telvane::kMinItemNumber, telvane::kMaxItemNumber, this);
    target->addWidget(Label(QStringLiteral("Tag (gggg,eeee)"), ControlNames::TagAddress::kTagLabel, this), 0, 0);
    target->addLayout(TagRow(tagGroup_, tagElement_, tagName_), 0, 1);
    target->addWidget(inSequence_, 1, 0, 1, 2);
    target->addWidget(Label(QStringLiteral("Sequence tag (gggg,eeee)"), ControlNames::TagAddress::kSeqLabel, this), 2, 0);
    target->addLayout(TagRow(seqGroup_, seqElement_, seqName_), 2, 1);
    target->addWidget(Label(QStringLiteral("Sequence item (1 to 999)"), ControlNames::TagAddress::kItemLabel, this), 3, 0);
    target->addWidget(item_, 3, 1, Qt::AlignLeft);

    stack_ = new QStackedWidget(this);
    SetControlName(*stack_, ControlNames::Action::kForms);
    layout->addWidget(stack_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    SetControlName(*ok, ControlNames::kOk);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlName(*cancel, ControlNames::kCancel);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, GuardedSlot("CAttributeActionDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    OnInitDialog();

    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CAttributeActionDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
    connect(inSequence_, &QCheckBox::toggled, this,
            GuardedSlot("CAttributeActionDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
}

void CAttributeActionDlg::OnInitDialog()
{
    for (int type = 0; type < kTypeCount; ++type)
        type_->addItem(FromUtf8(Action::typeName(type)));
    description_->setMaxLength(telvane::kDescriptionLimit);

    // The forms, in type order; the types without options show an empty page.
    emptyPage_ = new QWidget(stack_);
    stack_->addWidget(emptyPage_);
    forms_.assign(kTypeCount, nullptr);
    forms_[Action::Add] = new CAttributeActionAddDlg(stack_);
    forms_[Action::Prefix] = new CAttributeActionPrefixDlg(stack_);
    forms_[Action::Suffix] = new CAttributeActionSuffixDlg(stack_);
    forms_[Action::ReplaceFromString] = new CAttributeActionReplaceStringDlg(prompter_, stack_);
    forms_[Action::ReplaceFromSource] = new CAttributeActionReplaceTagDlg(prompter_, stack_);
    forms_[Action::Clear] = new CAttributeActionClearDlg(stack_);
    forms_[Action::LeadingZeros] = new CAttributeActionZerosDlg(stack_);
    for (CAttributeActionForm* form : forms_)
        if (form)
            stack_->addWidget(form);

    // The name labels follow every change of their fields, also those made here.
    for (CEditEx* edit : {tagGroup_, tagElement_})
        connect(edit, &QLineEdit::textChanged, this,
                GuardedSlot("CAttributeActionDlg::OnTagChanged", [this] { OnTagChanged(); }));
    for (CEditEx* edit : {seqGroup_, seqElement_})
        connect(edit, &QLineEdit::textChanged, this,
                GuardedSlot("CAttributeActionDlg::OnSequenceTagChanged", [this] { OnSequenceTagChanged(); }));

    if (action_) {
        const int type = action_->getType();
        type_->setCurrentIndex(type);
        type_->setEnabled(false);
        description_->setText(FromUtf8(action_->getDescription()));
        if (type != Action::ConvertToUtf8) {
            tagGroup_->SetValue(action_->getTagKey().getGroup());
            tagElement_->SetValue(action_->getTagKey().getElement());
            const DcmTagKey& seq = action_->getSeqKey();
            if (seq == Dicom::kNoTagKey) {
                inSequence_->setChecked(false);
                item_->SetValue(1);
            } else {
                inSequence_->setChecked(true);
                seqGroup_->SetValue(seq.getGroup());
                seqElement_->SetValue(seq.getElement());
                ShowItem(*item_, action_->getSeqItem());
            }
        }
        if (CAttributeActionForm* form = FormOf(type))
            form->Fill(*action_);
    } else {
        type_->setCurrentIndex(Action::Add);
        item_->SetValue(1);
    }
    OnTypeChanged();
}

CAttributeActionForm* CAttributeActionDlg::FormOf(int type) const
{
    if (type < 0 || type >= static_cast<int>(forms_.size()))
        return nullptr;
    return forms_[static_cast<size_t>(type)];
}

void CAttributeActionDlg::OnTypeChanged()
{
    const int type = type_->currentIndex();
    const telvane::AttributeActionFieldStates states = telvane::ActionFieldStates(type, inSequence_->isChecked());
    tagGroup_->setEnabled(states.tagFields);
    tagElement_->setEnabled(states.tagFields);
    inSequence_->setEnabled(states.sequenceBox);
    seqGroup_->setEnabled(states.sequenceFields);
    seqElement_->setEnabled(states.sequenceFields);
    item_->setEnabled(states.sequenceFields);
    if (type < 0 || type >= kTypeCount)
        return;
    CAttributeActionForm* form = FormOf(type);
    stack_->setCurrentWidget(form ? static_cast<QWidget*>(form) : emptyPage_);
}

void CAttributeActionDlg::OnTagChanged()
{
    tagName_->setText(FromUtf8(telvane::GetTagNameText(Hex(*tagGroup_), Hex(*tagElement_))));
}

void CAttributeActionDlg::OnSequenceTagChanged()
{
    seqName_->setText(FromUtf8(telvane::GetSequenceTagNameText(Hex(*seqGroup_), Hex(*seqElement_))));
}

telvane::AttributeActionValues CAttributeActionDlg::ReadValues() const
{
    telvane::AttributeActionValues values;
    values.type = type_->currentIndex();
    values.description = description_->text().toStdString();
    values.tagGroup = Hex(*tagGroup_);
    values.tagElement = Hex(*tagElement_);
    values.inSequence = inSequence_->isChecked();
    values.seqGroup = Hex(*seqGroup_);
    values.seqElement = Hex(*seqElement_);
    values.item = static_cast<int>(item_->GetValue());
    if (CAttributeActionForm* form = FormOf(values.type))
        form->Read(values);
    return values;
}

void CAttributeActionDlg::OnOK()
{
    values_ = ReadValues();
    CheckPrompter prompt(prompter_, this);
    if (!telvane::CheckActionValues(values_, prompt))
        return;
    if (action_)
        StoreAction(*action_);
    accept();
}

int CAttributeActionDlg::DoModal()
{
    return prompter_.Exec(*this);
}

void CAttributeActionDlg::StoreAction(Action& action) const
{
    telvane::StoreActionValues(values_, action);
}

std::unique_ptr<Action> CAttributeActionDlg::CreateAction() const
{
    return telvane::CreateActionFromValues(values_);
}
