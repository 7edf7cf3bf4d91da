/*
 * The constructor builds the widgets, then OnInitDialog fills the type list, creates a form inside
 * a stacked widget for each type that has options, and loads an existing action into the fields.
 * OnTypeChanged runs whenever the type or the in-sequence box changes: it asks ActionFieldStates
 * which target fields to enable and switches the stack to the type's form or to the empty page. OK
 * collects the general, target and form values into values_ through ReadValues and passes them to
 * AcceptCheckedValues with the check and store functions. CreateAction and StoreAction later work
 * from those saved values.
 */
#include "configurator/ui/dialogs/CAttributeActionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Dicom/attributes/DcmAttributeBase.h"
#include "configurator/ui/dialogs/CAttributeActionForms.h"
#include "configurator/ui/dialogs/TagAddressBlock.h"
#include "configurator/ui/controls/CEditEx.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/core/controls/TagText.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

using namespace ActionForm;
using Action = Dicom::DcmAttributeAction;

namespace {

// Type ids run from 0 to ConvertToUtf8, and combo rows and forms_ are both indexed by these ids.
constexpr int kTypeCount = Action::ConvertToUtf8 + 1;

} // namespace

CAttributeActionDlg::CAttributeActionDlg(Prompter& prompter, Action* action, QWidget* parent)
    : QDialog(parent), prompter_(prompter), action_(action)
{
    setWindowTitle(QStringLiteral("Attribute Action"));
    auto* layout = new QVBoxLayout(this);

    QGridLayout* general = AddGroupBox(QStringLiteral("General"), this, layout);
    type_ = new QComboBox(this);
    SetControlName(*type_, ControlNames::Action::kType);
    description_ = NamedEdit(ControlNames::Action::kDescription, this);
    general->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    general->addWidget(type_, 0, 1);
    general->addWidget(NamedLabel(QStringLiteral("Description"), ControlNames::Action::kDescriptionLabel, this), 1, 0);
    general->addWidget(description_, 1, 1);

    QGridLayout* target = AddGroupBox(QStringLiteral("Target attribute"), this, layout);
    target_ = std::make_unique<TagAddressBlock>(
        *this, QStringLiteral("Tag in sequence"),
        TagAddressBlock::SlotNames{"CAttributeActionDlg::OnTagChanged", "CAttributeActionDlg::OnSequenceTagChanged"});
    // The target fields take row 0 of the target group's grid.
    target_->AddTo(*target, 0, QStringLiteral("Tag (gggg,eeee)"));

    stack_ = new QStackedWidget(this);
    SetControlName(*stack_, ControlNames::Action::kForms);
    layout->addWidget(stack_, 1);

    const auto [ok, cancel] =
        AddOkCancelRow(*layout, *this, QStringLiteral("Ok"), QStringLiteral("Cancel"), RowPlace::Centre);

    connect(ok, &QPushButton::clicked, this, GuardedSlot("CAttributeActionDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // OnInitDialog runs before the two connections below, so setting the combo index and the
    // sequence box while loading does not fire OnTypeChanged early; it calls OnTypeChanged once
    // itself at the end.
    OnInitDialog();

    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CAttributeActionDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
    // The sequence box also goes through OnTypeChanged, since the enabled fields depend on both
    // the type and the box.
    connect(&target_->SequenceBox(), &QCheckBox::toggled, this,
            GuardedSlot("CAttributeActionDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
}

void CAttributeActionDlg::OnInitDialog()
{
    // Combo row i is type id i; FormOf and every currentIndex use below rely on this.
    for (int type = 0; type < kTypeCount; ++type)
        type_->addItem(QString::fromStdString(Action::typeName(type)));
    description_->setMaxLength(Telvane::kDescriptionLimit);

    // The forms, in type order; the types without options show an empty page.
    emptyPage_ = new QWidget(stack_);
    stack_->addWidget(emptyPage_);
    // forms_ gets one slot per type id, null unless a form is made below; each form is owned by
    // the stack as its parent.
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

    if (action_) {
        const int type = action_->getType();
        type_->setCurrentIndex(type);
        type_->setEnabled(false);
        description_->setText(QString::fromStdString(action_->getDescription()));
        // For a ConvertToUtf8 action the target fields are not filled from the action.
        if (type != Action::ConvertToUtf8) {
            target_->ShowTag(action_->getTagKey().getGroup(), action_->getTagKey().getElement());
            const DcmTagKey& seq = action_->getSeqKey();
            // With no sequence key the tag is at top level, so the box is cleared and the item
            // field still gets 1 as its value.
            if (seq == Dicom::kNoTagKey) {
                target_->ShowInSequence(false);
                target_->SetItem(1);
            } else {
                target_->ShowInSequence(true);
                target_->ShowSequenceTag(seq.getGroup(), seq.getElement());
                target_->ShowItem(action_->getSeqItem());
            }
        }
        CAttributeActionForm* form = FormOf(type);
        // A form is filled only when the type has a form and ActionFormValuesOf gives values.
        if (const auto values = Telvane::ActionFormValuesOf(*action_); form && values)
            form->Fill(*values);
    } else {
        // A new action starts as Add with item 1.
        type_->setCurrentIndex(Action::Add);
        target_->SetItem(1);
    }
    // Called directly because the signals are not connected yet; this sets the enabled states and
    // shows the starting page.
    OnTypeChanged();
}

CAttributeActionForm* CAttributeActionDlg::FormOf(int type) const
{
    // Ids out of range, including the -1 that QComboBox gives when nothing is selected, return
    // null instead of indexing past forms_.
    if (type < 0 || type >= static_cast<int>(forms_.size()))
        return nullptr;
    return forms_[static_cast<size_t>(type)];
}

void CAttributeActionDlg::OnTypeChanged()
{
    const int type = type_->currentIndex();
    const Telvane::AttributeActionFieldStates states =
        Telvane::ActionFieldStates(type, target_->SequenceBox().isChecked());
    // The field states are applied before the range check, so an invalid index still updates which
    // fields are enabled; only the page switch is skipped.
    target_->Enable(states.tagFields, states.sequenceBox, states.sequenceFields);
    if (type < 0 || type >= kTypeCount)
        return;
    CAttributeActionForm* form = FormOf(type);
    // A null slot shows the empty page.
    stack_->setCurrentWidget(form ? static_cast<QWidget*>(form) : emptyPage_);
}

Telvane::AttributeActionValues CAttributeActionDlg::ReadValues() const
{
    Telvane::AttributeActionValues values;
    values.type = type_->currentIndex();
    values.description = description_->text().toStdString();
    target_->Read(values);
    // Only the chosen type's form adds its values; the other forms keep their text but are not
    // read.
    if (CAttributeActionForm* form = FormOf(values.type))
        form->Read(values);
    return values;
}

void CAttributeActionDlg::OnOK()
{
    // values_ is assigned before the checks, so it holds this OK's input whether or not
    // AcceptCheckedValues accepts it; CreateAction and StoreAction read it afterwards.
    values_ = ReadValues();
    AcceptCheckedValues(*this, prompter_, values_, action_, Telvane::CheckActionValues, Telvane::StoreActionValues);
}

int CAttributeActionDlg::DoModal()
{
    return prompter_.Exec(*this);
}

void CAttributeActionDlg::StoreAction(Action& action) const
{
    Telvane::StoreActionValues(values_, action);
}

std::unique_ptr<Action> CAttributeActionDlg::CreateAction() const
{
    // Built from the saved values rather than from the widgets, so the result reflects the last
    // OK.
    return Telvane::CreateActionFromValues(values_);
}
