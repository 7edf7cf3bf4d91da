/*
 * Builds the shared tag address widgets as children of the given widget and lays them into a
 * caller's grid. The Show* methods and SetItem fill the fields, and Current reads them all back at
 * once. Editing either half of the tag or of the sequence tag re-reads both halves and looks the
 * name up through Telvane's tag text functions. This keeps the labels in step with the fields
 * without the dialogs doing anything.
 */
#include "configurator/ui/dialogs/TagAddressBlock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "gui/SlotGuard.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/controls/TagText.h"

namespace TagAddressNames = ControlNames::TagAddress;

namespace {

// Two hexadecimal fields of a tag and the name label after them, as one row of a grid.
QHBoxLayout* TagRow(CEditEx* group, CEditEx* element, QLabel* name)
{
    // The name label gets stretch 1, so the two hex fields keep their size and the label takes the
    // rest of the row, 4 pixels after the element field.
    auto* row = new QHBoxLayout;
    row->addWidget(group);
    row->addWidget(element);
    row->addSpacing(4);
    row->addWidget(name, 1);
    return row;
}

} // namespace

// This is positional aggregate initialisation, so the order must match the members of Names, from
// tagLabel through item.
const TagAddressBlock::Names TagAddressBlock::kTagAddressNames{
    TagAddressNames::kTagLabel,  TagAddressNames::kTagGroup,   TagAddressNames::kTagElement,
    TagAddressNames::kTagName,   TagAddressNames::kInSequence, TagAddressNames::kSeqLabel,
    TagAddressNames::kSeqGroup,  TagAddressNames::kSeqElement, TagAddressNames::kSeqName,
    TagAddressNames::kItemLabel, TagAddressNames::kItem};

TagAddressBlock::TagAddressBlock(QWidget& widget, const QString& sequenceBoxText, SlotNames slotNames,
                                 const Names& names)
    : widget_(widget), names_(names)
{
    // Every widget is parented to widget, which owns and deletes them; the block only keeps
    // pointers to them.
    tagGroup_ = MakeHexEdit(names.tagGroup, &widget);
    tagElement_ = MakeHexEdit(names.tagElement, &widget);
    tagName_ = MakeNameLabel(names.tagName, &widget);
    inSequence_ = NamedCheck(sequenceBoxText, names.inSequence, &widget);
    seqGroup_ = MakeHexEdit(names.seqGroup, &widget);
    seqElement_ = MakeHexEdit(names.seqElement, &widget);
    seqName_ = MakeNameLabel(names.seqName, &widget);
    item_ = MakeNumberEdit(names.item, Telvane::kMinItemNumber, Telvane::kMaxItemNumber, &widget);

    // The name labels follow every change of their fields, also those made while filling (empty
    // fields keep an empty label until they are typed into).
    for (CEditEx* edit : {tagGroup_, tagElement_})
        QObject::connect(edit, &QLineEdit::textChanged, &widget,
                         GuardedSlot(slotNames.tagChanged, [this] { OnTagChanged(); }));
    // Both halves of the sequence tag feed one slot, and that slot reads the pair, so a change to
    // either field relabels the whole tag. The connections end when widget, their context object,
    // goes away.
    for (CEditEx* edit : {seqGroup_, seqElement_})
        QObject::connect(edit, &QLineEdit::textChanged, &widget,
                         GuardedSlot(slotNames.sequenceTagChanged, [this] { OnSequenceTagChanged(); }));
}

void TagAddressBlock::AddTo(QGridLayout& grid, int row, const QString& tagLabel, int fieldColumns)
{
    // As an example, take row 2 with fieldColumns 2. The tag goes at row 2 in columns 1 to 2, the
    // box at row 3 in columns 0 to 2, the sequence tag at row 4, and the item at row 5 in column 1
    // only, aligned left.
    grid.addWidget(Label(tagLabel, names_.tagLabel), row, 0);
    grid.addLayout(TagRow(tagGroup_, tagElement_, tagName_), row, 1, 1, fieldColumns);
    grid.addWidget(inSequence_, row + 1, 0, 1, fieldColumns + 1);
    grid.addWidget(Label(QStringLiteral("Sequence tag (gggg,eeee)"), names_.seqLabel), row + 2, 0);
    grid.addLayout(TagRow(seqGroup_, seqElement_, seqName_), row + 2, 1, 1, fieldColumns);
    grid.addWidget(Label(QStringLiteral("Sequence item (1 to 999)"), names_.itemLabel), row + 3, 0);
    grid.addWidget(item_, row + 3, 1, Qt::AlignLeft);
}

QLabel* TagAddressBlock::Label(const QString& text, ControlName id) const
{
    if (id.name == nullptr)
        return new QLabel(text, &widget_);
    return NamedLabel(text, id, &widget_);
}

void TagAddressBlock::Enable(bool tagFields, bool sequenceBox, bool sequenceFields)
{
    tagGroup_->setEnabled(tagFields);
    tagElement_->setEnabled(tagFields);
    inSequence_->setEnabled(sequenceBox);
    seqGroup_->setEnabled(sequenceFields);
    seqElement_->setEnabled(sequenceFields);
    // The item number is enabled together with the sequence fields, not with the box.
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

// The body calls the free ::ShowItem; the leading :: is needed because unqualified lookup inside
// the class would find this member instead.
void TagAddressBlock::ShowItem(int storedItem)
{
    ::ShowItem(*item_, storedItem);
}

void TagAddressBlock::SetItem(int item)
{
    item_->SetValue(static_cast<std::uint64_t>(item));
}

std::uint16_t TagAddressBlock::Hex(const CEditEx& edit)
{
    // The cast keeps only the low 16 bits of the field's value.
    return static_cast<std::uint16_t>(edit.GetValue());
}

TagAddressBlock::Address TagAddressBlock::Current() const
{
    // Every field is read afresh on each call; nothing is cached between calls.
    return {Hex(*tagGroup_), Hex(*tagElement_), inSequence_->isChecked(),
            Hex(*seqGroup_), Hex(*seqElement_), static_cast<int>(item_->GetValue())};
}

void TagAddressBlock::OnTagChanged()
{
    // Both fields are read, so the label comes out the same whichever of the two changed.
    tagName_->setText(QString::fromStdString(Telvane::GetTagNameText(Hex(*tagGroup_), Hex(*tagElement_))));
}

void TagAddressBlock::OnSequenceTagChanged()
{
    seqName_->setText(QString::fromStdString(Telvane::GetSequenceTagNameText(Hex(*seqGroup_), Hex(*seqElement_))));
}
