#pragma once
// The tag address fields the attribute action and condition dialogs and the "Replace from tag"
// form share: the tag, the "in sequence" box, the sequence tag and the item number, with the
// dictionary names beside the tags (they follow every change of their fields). The widgets are
// children of the widget the block is made for and named from a table (by default
// ControlNames::TagAddress). Also the OK both dialogs run.

#include <cstdint>

#include <QDialog>
#include <QString>

#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/ControlName.h"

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
    // The names of the block's widgets; a label whose name is null stays unnamed.
    struct Names {
        ControlName tagLabel;
        ControlName tagGroup;
        ControlName tagElement;
        ControlName tagName;
        ControlName inSequence;
        ControlName seqLabel;
        ControlName seqGroup;
        ControlName seqElement;
        ControlName seqName;
        ControlName itemLabel;
        ControlName item;
    };
    static const Names kTagAddressNames;

    // The address the fields hold.
    struct Address {
        std::uint16_t tagGroup;
        std::uint16_t tagElement;
        bool inSequence;
        std::uint16_t seqGroup;
        std::uint16_t seqElement;
        int item;
    };

    TagAddressBlock(QWidget& widget, const QString& sequenceBoxText, SlotNames slotNames,
                    const Names& names = kTagAddressNames);

    // Puts the block into grid from row on: tag (with its label), the box, sequence tag, item.
    // The tag rows span fieldColumns columns from column 1, the box the label column too.
    void AddTo(QGridLayout& grid, int row, const QString& tagLabel, int fieldColumns = 1);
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
        const Address address = Current();
        values.tagGroup = address.tagGroup;
        values.tagElement = address.tagElement;
        values.inSequence = address.inSequence;
        values.seqGroup = address.seqGroup;
        values.seqElement = address.seqElement;
        values.item = address.item;
    }
    Address Current() const;

private:
    static std::uint16_t Hex(const CEditEx& edit);
    QLabel* Label(const QString& text, ControlName id) const;
    void OnTagChanged();
    void OnSequenceTagChanged();

    QWidget& widget_;
    Names names_;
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
