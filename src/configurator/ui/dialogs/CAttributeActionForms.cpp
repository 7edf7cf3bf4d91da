/*
 * Builds the option forms of the attribute action dialog, one per action type, and moves values
 * between their fields and a Telvane::AttributeActionValues. Each constructor stacks titled group
 * boxes into a zero-margin vertical layout and ends it with a stretch. It then wires its
 * checkboxes to UpdateControls, so dependent fields follow them, and gives the fields their start
 * values. Fill copies a stored action into the widgets and Read copies the widgets back, each form
 * touching only its own members of the shared values. The ActionForm helpers give the forms and
 * the dialog one label column width and keep number fields from showing values outside their
 * range.
 */
#include "configurator/ui/dialogs/CAttributeActionForms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/dialogs/CRegexTestDlg.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

using namespace ActionForm;

namespace {

std::string ToUtf8(const CEditEx& edit)
{
    // QString::toStdString encodes as UTF-8, so the text reaches the values as UTF-8 bytes.
    return edit.text().toStdString();
}

} // namespace

namespace ActionForm {

void ShowNumber(CEditEx& edit, std::uint64_t value)
{
    // The field's own filter gives the range, so each number field is checked against the limits
    // it was made with.
    const auto& filter = edit.Filter();
    // The maximum is tested first, so a value above it is rejected before the signed cast; a
    // negative maximum rejects every value. Example: with a range of 0 to 99999, the value 100000
    // empties the field and 5 is shown as "5".
    const bool fits = filter.GetMaximum() >= 0 && value <= static_cast<std::uint64_t>(filter.GetMaximum()) &&
                      static_cast<std::int64_t>(value) >= filter.GetMinimum();
    if (fits)
        edit.SetValue(value);
    else
        edit.setText(QString());
}

int LabelColumnWidth(const QWidget& widget)
{
    // The column is sized to this label's text in the widget's font plus 24 pixels of padding.
    // Every grid built by AddGroupBox uses it, so fields line up across forms and the dialog.
    return widget.fontMetrics().horizontalAdvance(QStringLiteral("Regular expression (for source)")) + 24;
}

// parent must not be null, since its font sets the label column width.
QGridLayout* AddGroupBox(const QString& title, QWidget* parent, QBoxLayout* into)
{
    // The group box is a child of parent and owns the grid. into only places it and receives it
    // last, so groups appear in the order they are added.
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    grid->setColumnMinimumWidth(0, LabelColumnWidth(*parent));
    // Column 1 takes all spare width, so fields widen with the dialog while labels keep the fixed
    // column 0.
    grid->setColumnStretch(1, 1);
    into->addWidget(group);
    return grid;
}

} // namespace ActionForm

// ---- CAttributeActionForm

CAttributeActionForm::CAttributeActionForm(ControlName resourceId, QWidget* parent) : QWidget(parent)
{
    // The vertical layout made here is the one AddGroup and the subclasses later cast layout() to.
    // Replacing it with another layout type would break those casts.
    SetControlName(*this, resourceId);
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the form sit flush inside the dialog area that shows it.
    layout->setContentsMargins(0, 0, 0, 0);
}

QGridLayout* CAttributeActionForm::AddGroup(const QString& title)
{
    // Relies on the QVBoxLayout installed by the constructor.
    return AddGroupBox(title, this, static_cast<QVBoxLayout*>(layout()));
}

// ---- the value forms

CAttributeActionValueForm::CAttributeActionValueForm(ControlName resourceId, const QString& title, ControlName editId,
                                                     QWidget* parent)
    : CAttributeActionForm(resourceId, parent)
{
    // One group holds a single row: the "Value" label in column 0 and the edit in column 1.
    QGridLayout* grid = AddGroup(title);
    value_ = NamedEdit(editId, this);
    grid->addWidget(new QLabel(QStringLiteral("Value"), this), 0, 0);
    grid->addWidget(value_, 0, 1);
    // The trailing stretch keeps the group at the top when the form is taller than its contents.
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

CAttributeActionAddDlg::CAttributeActionAddDlg(QWidget* parent)
    : CAttributeActionValueForm(ControlNames::Action::kAddForm, QStringLiteral("New attribute value"),
                                ControlNames::Action::kAddValue, parent)
{
}

// Fill replaces the field text with the stored add value.
void CAttributeActionAddDlg::Fill(const Telvane::AttributeActionValues& values)
{
    Value()->setText(QString::fromStdString(values.addValue));
}

void CAttributeActionAddDlg::Read(Telvane::AttributeActionValues& values) const
{
    // Read writes only addValue, leaving every other member of values as the caller passed it, so
    // one struct can pass through the form of any type.
    values.addValue = ToUtf8(*Value());
}

CAttributeActionPrefixDlg::CAttributeActionPrefixDlg(QWidget* parent)
    : CAttributeActionValueForm(ControlNames::Action::kPrefixForm, QStringLiteral("Prefix"),
                                ControlNames::Action::kPrefixValue, parent)
{
}

void CAttributeActionPrefixDlg::Fill(const Telvane::AttributeActionValues& values)
{
    // Same pattern as the add form, on prefixValue.
    Value()->setText(QString::fromStdString(values.prefixValue));
}

void CAttributeActionPrefixDlg::Read(Telvane::AttributeActionValues& values) const
{
    values.prefixValue = ToUtf8(*Value());
}

CAttributeActionSuffixDlg::CAttributeActionSuffixDlg(QWidget* parent)
    : CAttributeActionValueForm(ControlNames::Action::kSuffixForm, QStringLiteral("Suffix"),
                                ControlNames::Action::kSuffixValue, parent)
{
}

void CAttributeActionSuffixDlg::Fill(const Telvane::AttributeActionValues& values)
{
    // Same pattern as the add form, on suffixValue.
    Value()->setText(QString::fromStdString(values.suffixValue));
}

void CAttributeActionSuffixDlg::Read(Telvane::AttributeActionValues& values) const
{
    values.suffixValue = ToUtf8(*Value());
}

// ---- Replace from string

CAttributeActionReplaceStringDlg::CAttributeActionReplaceStringDlg(Prompter& prompter, QWidget* parent)
    : CAttributeActionForm(ControlNames::Action::kReplaceStringForm, parent), prompter_(prompter)
{
    // Grid rows: 0 holds the value field spanning columns 1 and 2, 1 holds the checkbox across all
    // three columns, and 2 holds the expression with its "Test" button in column 2.
    QGridLayout* grid = AddGroup(QStringLiteral("Replacement options"));
    value_ = NamedEdit(ControlNames::Action::kReplaceValue, this);
    useExpression_ = NamedCheck(QStringLiteral("Use regular expression"), ControlNames::Action::kUseExpression, this);
    expression_ = NamedEdit(ControlNames::Action::kExpression, this);
    test_ = CommandButton(QStringLiteral("Test"), ControlNames::Action::kTestExpression, this);
    grid->addWidget(new QLabel(QStringLiteral("Value (or format for regex)"), this), 0, 0);
    grid->addWidget(value_, 0, 1, 1, 2);
    grid->addWidget(useExpression_, 1, 0, 1, 3);
    auto* label = new QLabel(QStringLiteral("Regular expression"), this);
    SetControlName(*label, ControlNames::Action::kExpressionLabel);
    grid->addWidget(label, 2, 0);
    grid->addWidget(expression_, 2, 1);
    grid->addWidget(test_, 2, 2);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);

    // Every toggle of the box, including one caused by Fill's setChecked, reruns UpdateControls.
    connect(useExpression_, &QCheckBox::toggled, this,
            GuardedSlot("CAttributeActionReplaceStringDlg::UpdateControls", [this] { UpdateControls(); }));
    connect(test_, &QPushButton::clicked, this,
            GuardedSlot("CAttributeActionReplaceStringDlg::OnTest", [this] { OnTest(); }));
    // Called once here so the expression field and its button start disabled, matching the
    // unchecked box, before any Fill.
    UpdateControls();
}

void CAttributeActionReplaceStringDlg::UpdateControls()
{
    const bool on = useExpression_->isChecked();
    expression_->setEnabled(on);
    test_->setEnabled(on);
}

void CAttributeActionReplaceStringDlg::OnTest()
{
    // The value field goes as the second field because, with the box checked, it holds the format
    // applied to the expression's match.
    CRegexTestDlg::TestFields(prompter_, this, *expression_, value_);
}

void CAttributeActionReplaceStringDlg::Fill(const Telvane::AttributeActionValues& values)
{
    value_->setText(QString::fromStdString(values.replaceString.value));
    // setChecked emits toggled only when the state changes, which then updates the enabled fields
    // through the connection above.
    useExpression_->setChecked(values.replaceString.useExpression);
    expression_->setText(QString::fromStdString(values.replaceString.expression));
}

void CAttributeActionReplaceStringDlg::Read(Telvane::AttributeActionValues& values) const
{
    values.replaceString.value = ToUtf8(*value_);
    values.replaceString.useExpression = useExpression_->isChecked();
    // The expression is stored even when the box is unchecked, so its text survives switching the
    // option off and back on.
    values.replaceString.expression = ToUtf8(*expression_);
}

// ---- Replace from tag

CAttributeActionReplaceTagDlg::CAttributeActionReplaceTagDlg(Prompter& prompter, QWidget* parent)
    : CAttributeActionForm(ControlNames::Action::kReplaceTagForm, parent), prompter_(prompter)
{
    // Builds three groups in order: the replacement expression, the source attribute tag, and the
    // source expression with its format.
    QGridLayout* replacement = AddGroup(QStringLiteral("Replacement options"));
    useReplaceExpression_ =
        NamedCheck(QStringLiteral("Use regular expression"), ControlNames::Action::kUseReplaceExpression, this);
    replaceExpression_ = NamedEdit(ControlNames::Action::kReplaceExpression, this);
    auto* testReplace = CommandButton(QStringLiteral("Test"), ControlNames::Action::kTestReplaceExpression, this);
    replacement->addWidget(useReplaceExpression_, 0, 0, 1, 3);
    replacement->addWidget(new QLabel(QStringLiteral("Regular expression"), this), 1, 0);
    replacement->addWidget(replaceExpression_, 1, 1);
    replacement->addWidget(testReplace, 1, 2);

    QGridLayout* source = AddGroup(QStringLiteral("Source attribute"));
    // The source fields are named from ControlNames::Action; their labels stay unnamed.
    namespace Names = ControlNames::Action;
    // In the Names list, empty entries leave those widgets without a control name; only the listed
    // fields receive names from ControlNames::Action.
    source_ = std::make_unique<TagAddressBlock>(
        *this, QStringLiteral("In sequence"),
        TagAddressBlock::SlotNames{"CAttributeActionReplaceTagDlg::OnTagChanged",
                                   "CAttributeActionReplaceTagDlg::OnSequenceTagChanged"},
        TagAddressBlock::Names{{},
                               Names::kSourceGroup,
                               Names::kSourceElement,
                               Names::kSourceName,
                               Names::kSourceInSequence,
                               {},
                               Names::kSourceSeqGroup,
                               Names::kSourceSeqElement,
                               Names::kSourceSeqName,
                               {},
                               Names::kSourceItem});
    source_->AddTo(*source, 0, QStringLiteral("Tag (gggg,eeee)"), 2);

    QGridLayout* options = AddGroup(QStringLiteral("Source attribute options"));
    useSourceExpression_ = NamedCheck(QStringLiteral("Use regular expression for source attribute"),
                                      ControlNames::Action::kUseSourceExpression, this);
    sourceExpression_ = NamedEdit(ControlNames::Action::kSourceExpression, this);
    auto* testSource = CommandButton(QStringLiteral("Test"), ControlNames::Action::kTestSourceExpression, this);
    format_ = NamedEdit(ControlNames::Action::kSourceFormat, this);
    options->addWidget(useSourceExpression_, 0, 0, 1, 3);
    options->addWidget(new QLabel(QStringLiteral("Regular expression (for source)"), this), 1, 0);
    options->addWidget(sourceExpression_, 1, 1);
    options->addWidget(testSource, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("Format string (for source)"), this), 2, 0);
    options->addWidget(format_, 2, 1);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);

    // The sequence box and both expression boxes all funnel into one UpdateControls, which
    // recomputes every dependent enable state at once.
    for (QCheckBox* box : {&source_->SequenceBox(), useSourceExpression_, useReplaceExpression_})
        connect(box, &QCheckBox::toggled, this,
                GuardedSlot("CAttributeActionReplaceTagDlg::UpdateControls", [this] { UpdateControls(); }));
    connect(
        testReplace, &QPushButton::clicked, this,
        GuardedSlot("CAttributeActionReplaceTagDlg::OnTestReplaceExpression", [this] { OnTestReplaceExpression(); }));
    connect(testSource, &QPushButton::clicked, this,
            GuardedSlot("CAttributeActionReplaceTagDlg::OnTestSourceExpression", [this] { OnTestSourceExpression(); }));

    // The item field starts at 1. Fill overwrites it only for a source in a sequence, so a
    // non-sequence action keeps this value.
    source_->SetItem(1);
    // Sets the start enable states before any Fill; all three boxes are unchecked at this point.
    UpdateControls();
}

void CAttributeActionReplaceTagDlg::UpdateControls()
{
    // The tag fields and the sequence box stay enabled. The sequence tag and item fields follow
    // the sequence box.
    source_->Enable(true, true, source_->SequenceBox().isChecked());
    sourceExpression_->setEnabled(useSourceExpression_->isChecked());
    // The format belongs to the source expression, so it is enabled with that box, not on its own.
    format_->setEnabled(useSourceExpression_->isChecked());
    replaceExpression_->setEnabled(useReplaceExpression_->isChecked());
}

void CAttributeActionReplaceTagDlg::OnTestReplaceExpression()
{
    // The replacement expression is tested without a format field, unlike the source expression
    // below.
    CRegexTestDlg::TestFields(prompter_, this, *replaceExpression_, nullptr);
}

void CAttributeActionReplaceTagDlg::OnTestSourceExpression()
{
    // Passes format_ so the tester can apply the source format to the match.
    CRegexTestDlg::TestFields(prompter_, this, *sourceExpression_, format_);
}

void CAttributeActionReplaceTagDlg::Fill(const Telvane::AttributeActionValues& values)
{
    const auto& form = values.replaceTag;
    source_->ShowTag(form.group, form.element);
    source_->ShowInSequence(form.inSequence);
    // Outside a sequence, the sequence tag and item fields keep whatever they held before, either
    // their start values or an earlier Fill.
    if (form.inSequence) {
        source_->ShowSequenceTag(form.seqGroup, form.seqElement);
        source_->ShowItem(form.item);
    }
    useSourceExpression_->setChecked(form.useSourceExpression);
    sourceExpression_->setText(QString::fromStdString(form.sourceExpression));
    format_->setText(QString::fromStdString(form.format));
    useReplaceExpression_->setChecked(form.useReplaceExpression);
    replaceExpression_->setText(QString::fromStdString(form.replaceExpression));
}

void CAttributeActionReplaceTagDlg::Read(Telvane::AttributeActionValues& values) const
{
    auto& form = values.replaceTag;
    // Read takes every address field, including the sequence ones, whether or not the source is in
    // a sequence. The inSequence flag tells consumers which of them count.
    const TagAddressBlock::Address address = source_->Current();
    form.group = address.tagGroup;
    form.element = address.tagElement;
    form.inSequence = address.inSequence;
    form.seqGroup = address.seqGroup;
    form.seqElement = address.seqElement;
    form.item = address.item;
    form.useSourceExpression = useSourceExpression_->isChecked();
    form.sourceExpression = ToUtf8(*sourceExpression_);
    form.format = ToUtf8(*format_);
    form.useReplaceExpression = useReplaceExpression_->isChecked();
    form.replaceExpression = ToUtf8(*replaceExpression_);
}

// ---- Clear

CAttributeActionClearDlg::CAttributeActionClearDlg(QWidget* parent)
    : CAttributeActionForm(ControlNames::Action::kClearForm, parent)
{
    QGridLayout* grid = AddGroup(QStringLiteral("Clear options"));
    all_ = NamedCheck(QStringLiteral("Clear all"), ControlNames::Action::kClearAll, this);
    // Both number fields accept 0 to kClearFieldMaximum. ShowNumber empties them for stored values
    // beyond that range.
    start_ = MakeNumberEdit(ControlNames::Action::kClearStart, 0, Telvane::kClearFieldMaximum, this);
    count_ = MakeNumberEdit(ControlNames::Action::kClearCount, 0, Telvane::kClearFieldMaximum, this);
    grid->addWidget(all_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start (character position)"), this), 1, 0);
    grid->addWidget(start_, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Count (number of characters)"), this), 2, 0);
    grid->addWidget(count_, 2, 1, Qt::AlignLeft);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);

    connect(all_, &QCheckBox::toggled, this,
            GuardedSlot("CAttributeActionClearDlg::UpdateControls", [this] { UpdateControls(); }));
    // Start values come from a default-constructed Clear, so the form's first values match the
    // model's defaults.
    const Telvane::AttributeActionValues::Clear defaults;
    start_->SetValue(defaults.start);
    count_->SetValue(defaults.count);
    UpdateControls();
}

void CAttributeActionClearDlg::UpdateControls()
{
    // With "Clear all" checked, start and count are disabled but keep their contents.
    start_->setEnabled(!all_->isChecked());
    count_->setEnabled(!all_->isChecked());
}

void CAttributeActionClearDlg::Fill(const Telvane::AttributeActionValues& values)
{
    all_->setChecked(values.clear.all);
    // With all set, start and count keep what they showed before, so unchecking the box restores
    // the earlier range.
    if (!values.clear.all) {
        // A number the field cannot hold (a count "to the end" after a start) leaves it empty.
        ShowNumber(*start_, values.clear.start);
        ShowNumber(*count_, values.clear.count);
    }
}

void CAttributeActionClearDlg::Read(Telvane::AttributeActionValues& values) const
{
    values.clear.all = all_->isChecked();
    // Start and count are stored even when all is checked, from whatever the fields hold.
    values.clear.start = start_->GetValue();
    values.clear.count = count_->GetValue();
}

// ---- Leading zeros

CAttributeActionZerosDlg::CAttributeActionZerosDlg(QWidget* parent)
    : CAttributeActionForm(ControlNames::Action::kZerosForm, parent)
{
    QGridLayout* grid = AddGroup(QStringLiteral("Leading-Zero options"));
    // The length field accepts kZerosMinimum to kZerosMaximum.
    length_ = MakeNumberEdit(ControlNames::Action::kZerosLength, Telvane::kZerosMinimum, Telvane::kZerosMaximum, this);
    grid->addWidget(new QLabel(QStringLiteral("Length (filled up with zeros)"), this), 0, 0);
    grid->addWidget(length_, 0, 1, Qt::AlignLeft);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    // The start length comes from a default-constructed values struct, matching the model's
    // default.
    length_->SetValue(Telvane::AttributeActionValues().zerosLength);
}

void CAttributeActionZerosDlg::Fill(const Telvane::AttributeActionValues& values)
{
    // Goes through ShowNumber, so a stored length outside the field's range empties the field
    // rather than showing a different number.
    ShowNumber(*length_, values.zerosLength);
}

void CAttributeActionZerosDlg::Read(Telvane::AttributeActionValues& values) const
{
    // Read writes only zerosLength.
    values.zerosLength = length_->GetValue();
}
