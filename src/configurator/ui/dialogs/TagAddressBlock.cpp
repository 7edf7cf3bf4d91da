#include "configurator/ui/dialogs/TagAddressBlock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "gui/SlotGuard.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/controls/TagText.h"
#include "configurator/ui/dialogs/CAttributeActionForms.h"

using namespace ActionForm;

TagAddressBlock::TagAddressBlock(QDialog& dialog, const QString& sequenceBoxText, SlotNames slotNames) : dialog_(dialog)
{
    namespace Names = ControlNames::TagAddress;
    tagGroup_ = MakeHexEdit(Names::kTagGroup, &dialog);
    tagElement_ = MakeHexEdit(Names::kTagElement, &dialog);
    tagName_ = MakeNameLabel(Names::kTagName, &dialog);
    inSequence_ = NamedCheck(sequenceBoxText, Names::kInSequence, &dialog);
    seqGroup_ = MakeHexEdit(Names::kSeqGroup, &dialog);
    seqElement_ = MakeHexEdit(Names::kSeqElement, &dialog);
    seqName_ = MakeNameLabel(Names::kSeqName, &dialog);
    item_ = MakeNumberEdit(Names::kItem, Telvane::kMinItemNumber, Telvane::kMaxItemNumber, &dialog);

    // The name labels follow every change of their fields, also those made while filling (empty
    // fields keep an empty label until they are typed into).
    for (CEditEx* edit : {tagGroup_, tagElement_})
        QObject::connect(edit, &QLineEdit::textChanged, &dialog,
                         GuardedSlot(slotNames.tagChanged, [this] { OnTagChanged(); }));
    for (CEditEx* edit : {seqGroup_, seqElement_})
        QObject::connect(edit, &QLineEdit::textChanged, &dialog,
                         GuardedSlot(slotNames.sequenceTagChanged, [this] { OnSequenceTagChanged(); }));
}

void TagAddressBlock::AddTo(QGridLayout& grid, int row, const QString& tagLabel)
{
    namespace Names = ControlNames::TagAddress;
    grid.addWidget(NamedLabel(tagLabel, Names::kTagLabel, &dialog_), row, 0);
    grid.addLayout(TagRow(tagGroup_, tagElement_, tagName_), row, 1);
    grid.addWidget(inSequence_, row + 1, 0, 1, 2);
    grid.addWidget(NamedLabel(QStringLiteral("Sequence tag (gggg,eeee)"), Names::kSeqLabel, &dialog_), row + 2, 0);
    grid.addLayout(TagRow(seqGroup_, seqElement_, seqName_), row + 2, 1);
    grid.addWidget(NamedLabel(QStringLiteral("Sequence item (1 to 999)"), Names::kItemLabel, &dialog_), row + 3, 0);
    grid.addWidget(item_, row + 3, 1, Qt::AlignLeft);
}

void TagAddressBlock::Enable(bool tagFields, bool sequenceBox, bool sequenceFields)
{
    tagGroup_->setEnabled(tagFields);
    tagElement_->setEnabled(tagFields);
    inSequence_->setEnabled(sequenceBox);
    seqGroup_->setEnabled(sequenceFields);
    seqElement_->setEnabled(sequenceFields);
    item_->setEnabled(sequenceFields);
}

void TagAddressBlock::ShowTag(std::uint16_t group, std::uint16_t element)
{
    tagGroup_->SetValue(group);
    tagElement_->SetValue(element);
}

void TagAddressBlock::ShowSequenceTag(std::uint16_t group, std::uint16_t element)
{
    seqGroup_->SetValue(group);
    seqElement_->SetValue(element);
}

void TagAddressBlock::ShowInSequence(bool inSequence)
{
    inSequence_->setChecked(inSequence);
}

void TagAddressBlock::ShowItem(int storedItem)
{
    ActionForm::ShowItem(*item_, storedItem);
}

void TagAddressBlock::SetItem(int item)
{
    item_->SetValue(static_cast<std::uint64_t>(item));
}

std::uint16_t TagAddressBlock::Hex(const CEditEx& edit)
{
    return static_cast<std::uint16_t>(edit.GetValue());
}

bool TagAddressBlock::InSequence() const
{
    return inSequence_->isChecked();
}

int TagAddressBlock::Item() const
{
    return static_cast<int>(item_->GetValue());
}

void TagAddressBlock::OnTagChanged()
{
    tagName_->setText(QString::fromStdString(Telvane::GetTagNameText(Hex(*tagGroup_), Hex(*tagElement_))));
}

void TagAddressBlock::OnSequenceTagChanged()
{
    seqName_->setText(QString::fromStdString(Telvane::GetSequenceTagNameText(Hex(*seqGroup_), Hex(*seqElement_))));
}
