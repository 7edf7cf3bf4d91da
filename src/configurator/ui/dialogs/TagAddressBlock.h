#pragma once
// The target attribute fields the attribute action and condition dialogs share: the tag, the
// "in sequence" box, the sequence tag and the item number, with the dictionary names beside the
// tags (they follow every change of their fields). The widgets are children of the dialog and
// named from ControlNames::TagAddress. Also the OK both dialogs run.

#include <cstdint>

#include <QDialog>
#include <QString>

#include "configurator/ui/controls/CheckPrompter.h"

class CEditEx;
class Prompter;
class QCheckBox;
class QGridLayout;
class QLabel;

class TagAddressBlock {
public:
    // The names of the slots that update the name labels, for the messages of their guards.
    struct SlotNames {
        const char* tagChanged;
        const char* sequenceTagChanged;
    };
    TagAddressBlock(QDialog& dialog, const QString& sequenceBoxText, SlotNames slotNames);

    // Puts the block into grid from row on: tag (with its label), the box, sequence tag, item.
    void AddTo(QGridLayout& grid, int row, const QString& tagLabel);
    void Enable(bool tagFields, bool sequenceBox, bool sequenceFields);
    QCheckBox& SequenceBox() const { return *inSequence_; }

    // Shows the target tag, or the sequence tag (both fields together).
    void ShowTag(std::uint16_t group, std::uint16_t element);
    void ShowSequenceTag(std::uint16_t group, std::uint16_t element);
    void ShowInSequence(bool inSequence);
    // Shows a stored item number (empty when the field cannot show it), or a number as typed.
    void ShowItem(int storedItem);
    void SetItem(int item);

    // Reads the fields into the dialog's values (tagGroup .. item).
    template <class Values>
    void Read(Values& values) const
    {
        values.tagGroup = Hex(*tagGroup_);
        values.tagElement = Hex(*tagElement_);
        values.inSequence = InSequence();
        values.seqGroup = Hex(*seqGroup_);
        values.seqElement = Hex(*seqElement_);
        values.item = Item();
    }

private:
    static std::uint16_t Hex(const CEditEx& edit);
    bool InSequence() const;
    int Item() const;
    void OnTagChanged();
    void OnSequenceTagChanged();

    QDialog& dialog_;
    CEditEx* tagGroup_;
    CEditEx* tagElement_;
    QLabel* tagName_;
    QCheckBox* inSequence_;
    CEditEx* seqGroup_;
    CEditEx* seqElement_;
    QLabel* seqName_;
    CEditEx* item_;
};

// The OK of the attribute action and condition dialogs: checks the values (errors and questions
// through prompter), writes them into the edited object when there is one, and accepts.
template <class Values, class Object, class Check, class Store>
void AcceptCheckedValues(QDialog& dialog, Prompter& prompter, const Values& values, Object* edited, Check check,
                         Store store)
{
    CheckPrompter prompt(prompter, &dialog);
    if (!check(values, prompt))
        return;
    if (edited)
        store(values, *edited);
    dialog.accept();
}
