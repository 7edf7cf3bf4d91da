// Element text and whole-item conversion (DcmUnicodeItem).

#include "Dicom/charset/DcmUnicodeItem.h"

#include "Dicom/charset/CharsetConversion.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcstack.h>

// These are this layer's conditions in module dcmdata. Guarded returns the first two for
// exceptions that are not std::exception; CommitConversion and CopyToBuffer return the last two.
makeOFConditionConst(EC_CharsetUnknownToUnicode, OFM_dcmdata, 0x4F, OF_error,
                     "Unknown exception while converting a value to unicode");
makeOFConditionConst(EC_CharsetUnknownFromUnicode, OFM_dcmdata, 0x50, OF_error,
                     "Unknown exception while converting a value from unicode");
makeOFConditionConst(EC_CharsetCannotUpdate, OFM_dcmdata, 0x52, OF_error, "Can not update specific character set");
makeOFConditionConst(EC_CharsetBufferTooSmall, OFM_dcmdata, 0x53, OF_error, "Buffer too small");

namespace {

OFCondition ExceptionCondition(unsigned short code, const char* what)
{
    // A null or empty exception text is replaced, so the condition always has a message.
    return OFCondition(OFM_dcmdata, code, OF_error, (what != nullptr && *what != '\0') ? what : "Unknown exception");
}

// The parts of text between the separators, cut at the first `cuts` separators only (the last
// part keeps any further ones).
std::vector<std::u16string> SplitAt(const std::u16string& text, char16_t separator, int cuts)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    // Example: "A=B=C=D" with 2 cuts gives "A", "B" and "C=D". Text without the separator gives
    // one part, and empty text gives one empty part.
    for (int cut = 0; cut < cuts; ++cut) {
        const size_t at = text.find(separator, start);
        if (at == std::u16string::npos)
            break;
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest is always pushed, so the result has between 1 and cuts + 1 parts.
    parts.push_back(text.substr(start));
    return parts;
}

// Runs `body`, turning exceptions into the layer's conditions.
template <class Body>
OFCondition Guarded(const OFCondition& otherException, Body&& body)
{
    try {
        return body();
    } catch (const std::runtime_error& e) {
        return ExceptionCondition(EC_CODE_CharsetRuntimeError, e.what());
    } catch (const std::exception& e) {
        return ExceptionCondition(EC_CODE_CharsetStdException, e.what());
    } catch (...) {
        // Anything that is not a std::exception maps to the caller's condition.
        return otherException;
    }
}

// One unit per byte, for the values the character sets do not govern.
std::u16string Widened(const std::string& bytes)
{
    // Each byte becomes the unit of the same value, so 0xE9 becomes U+00E9, with no character-set
    // decoding.
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return text;
}

bool IsUtf8Only(const CharsetDefinitionList& list)
{
    // True only for exactly one definition whose element table is "ISO_IR 192".
    return list.GetDefinitions().size() == 1 && list.GetDefinitions().front().element.table == "ISO_IR 192";
}

// The list of the nearest item on the search stack (the element on top) that declares
// (0008,0005); the item searched from when none does.
std::unique_ptr<CharsetDefinitionList> ListForStack(DcmItem& root, DcmStack& stack)
{
    // Index 0 is the element found, so the search starts at its parent and climbs. Reaching root
    // stops the climb, and root's list then comes from the fallback below.
    for (unsigned long i = 1; i < stack.card(); ++i) {
        DcmObject* object = stack.elem(i);
        if (object == &root)
            break;
        // Only items and datasets can carry (0008,0005), so sequences on the stack are passed
        // over.
        if (object != nullptr && (object->ident() == EVR_item || object->ident() == EVR_dataset)) {
            auto* nested = static_cast<DcmItem*>(object);
            if (nested->tagExists(DCM_SpecificCharacterSet))
                return std::make_unique<CharsetDefinitionList>(nested);
        }
    }
    return std::make_unique<CharsetDefinitionList>(&root);
}

// Reads the element's whole value and the list that decodes it.
OFCondition ReadValue(DcmItem& item, const DcmTagKey& key, bool searchNested, OFString& value,
                      std::unique_ptr<CharsetDefinitionList>& list)
{
    DcmStack stack;
    // ESM_fromHere starts a fresh search at item. With searchNested the element may sit in any
    // nested item, which is why the decoding list is found from the stack.
    OFCondition status = item.search(key, stack, ESM_fromHere, searchNested);
    if (status.bad())
        return status;
    DcmObject* object = stack.top();
    // The object found must be a leaf element with a value, not a sequence.
    if (object == nullptr || !object->isLeaf())
        return EC_IllegalCall;
    // getOFStringArray gives all values of the element as one string, separators included.
    status = static_cast<DcmElement*>(object)->getOFStringArray(value);
    if (status.good())
        list = ListForStack(item, stack);
    return status;
}

} // namespace

bool DcmUnicodeItem::IsCharsetVR(DcmEVR vr)
{
    // Only these seven VRs are decoded with the character set. Every other VR is widened byte by
    // byte when read and narrowed unit by unit when written.
    switch (vr) {
    case EVR_LO:
    case EVR_LT:
    case EVR_PN:
    case EVR_SH:
    case EVR_ST:
    case EVR_UC:
    case EVR_UT: return true;
    default: return false;
    }
}

// ---- Reading ----

OFCondition DcmUnicodeItem::GetUnicodeString(DcmItem& item, const DcmTagKey& key, char16_t*& buffer, size_t* size,
                                             bool searchNested)
{
    // A caller buffer without its size is refused before anything is read.
    if (buffer != nullptr && size == nullptr)
        return EC_IllegalParameter;
    OFString value;
    std::unique_ptr<CharsetDefinitionList> list;
    OFCondition status = ReadValue(item, key, searchNested, value, list);
    // An empty value returns success without touching the buffer or the size.
    if (status.bad() || value.empty())
        return status;
    const std::string bytes(value.c_str(), value.length());
    // The VR comes from the tag's dictionary entry through DcmTag, not from the element that was
    // read.
    if (!IsCharsetVR(DcmTag(key).getEVR()))
        return WidenValue(bytes, buffer, size);
    // Decoding may throw; Guarded turns that into a condition, and nothing is copied.
    return Guarded(EC_CharsetUnknownToUnicode,
                   [&] { return CopyToBuffer(buffer, size, ToUnicode(item, bytes, list.get())); });
}

OFCondition DcmUnicodeItem::GetUnicodeString(DcmItem& item, const DcmTagKey& key, std::u16string& text,
                                             bool searchNested)
{
    OFString value;
    std::unique_ptr<CharsetDefinitionList> list;
    OFCondition status = ReadValue(item, key, searchNested, value, list);
    if (status.bad() || value.empty())
        return status;
    const std::string bytes(value.c_str(), value.length());
    if (!IsCharsetVR(DcmTag(key).getEVR())) {
        // text keeps its old content on every earlier return; only this path and the decoding path
        // below replace it.
        text = Widened(bytes);
        return EC_Normal;
    }
    return Guarded(EC_CharsetUnknownToUnicode, [&] {
        text = ToUnicode(item, bytes, list.get());
        return EC_Normal;
    });
}

OFCondition DcmUnicodeItem::DecodeValue(DcmItem& item, const std::string& value, char16_t*& buffer, size_t* size)
{
    // The value is decoded whatever its VR, and no list is passed, unlike GetUnicodeString.
    return Guarded(EC_CharsetUnknownToUnicode,
                   [&] { return CopyToBuffer(buffer, size, ToUnicode(item, value, nullptr)); });
}

OFCondition DcmUnicodeItem::WidenValue(const std::string& value, char16_t*& buffer, size_t* size)
{
    return CopyToBuffer(buffer, size, Widened(value));
}

OFCondition DcmUnicodeItem::CopyToBuffer(char16_t*& buffer, size_t* size, const std::u16string& text)
{
    // One extra unit is needed for the terminating NUL.
    size_t capacity = text.size() + 1;
    if (buffer != nullptr) {
        if (size == nullptr)
            return EC_IllegalParameter;
        // Example: a three-unit text needs 4 units, so a caller buffer with *size 3 gets
        // EC_CharsetBufferTooSmall and stays untouched.
        capacity = *size;
        if (capacity < text.size() + 1)
            return EC_CharsetBufferTooSmall;
    } else {
        // When the caller passes no buffer, one is allocated with new[]. The caller then owns it
        // and must release it with delete[].
        buffer = new char16_t[capacity];
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    // size reports the capacity, not the text length: the caller's own value, or text length + 1
    // for an allocated buffer.
    if (size != nullptr)
        *size = capacity;
    return EC_Normal;
}

// ---- Writing ----

OFCondition DcmUnicodeItem::PutUnicodeString(DcmItem& item, const DcmTag& tag, const char16_t* value, bool replaceOld)
{
    // A null pointer is taken as empty text, which stores an empty value below.
    return PutUnicodeString(item, tag, std::u16string(value != nullptr ? value : u""), replaceOld);
}

OFCondition DcmUnicodeItem::PutUnicodeString(DcmItem& item, const DcmTag& tag, const std::u16string& value,
                                             bool replaceOld)
{
    // The value ends at its first NUL, as a NUL-terminated text would.
    const std::u16string text = value.substr(0, value.find(u'\0'));
    // An empty value is stored as an empty string without any character-set work.
    if (text.empty())
        return item.putAndInsertString(tag, "", replaceOld);
    const DcmEVR vr = tag.getEVR();
    std::string bytes;
    if (IsCharsetVR(vr)) {
        // Person names are encoded group by group and component by component, so each part can be
        // checked on its own.
        const OFCondition status = vr == EVR_PN ? EncodePersonName(item, text, bytes) : EncodeString(item, text, bytes);
        if (status.bad())
            return status;
    } else {
        // One byte per unit; a character beyond one byte would be cut, so it is refused.
        for (char16_t unit : text) {
            // A unit above 0xFF would lose its high byte in a char, so the whole write is refused
            // instead.
            if (unit > 0xFF)
                return ExceptionCondition(EC_CODE_CharsetRuntimeError,
                                          "Character not allowed for the value representation");
            bytes.push_back(static_cast<char>(unit));
        }
    }
    return item.putAndInsertString(tag, bytes.c_str(), replaceOld);
}

OFCondition DcmUnicodeItem::EncodeString(DcmItem& item, const std::u16string& text, std::string& out)
{
    // Exceptions from encoding become conditions, and out is left as it was.
    return Guarded(EC_CharsetUnknownFromUnicode, [&] {
        out = FromUnicode(item, text, nullptr);
        return EC_Normal;
    });
}

OFCondition DcmUnicodeItem::EncodePersonName(DcmItem& item, const std::u16string& text, std::string& out)
{
    return Guarded(EC_CharsetUnknownFromUnicode, [&] {
        out = FromUnicodePersonName(item, text, nullptr);
        return EC_Normal;
    });
}

std::vector<std::u16string> DcmUnicodeItem::SplitGroups(const std::u16string& text)
{
    // At most three groups: "A=B=C=D" gives "A", "B" and "C=D".
    return SplitAt(text, u'=', 2);
}

std::vector<std::u16string> DcmUnicodeItem::SplitComponents(const std::u16string& group)
{
    // At most five components, so any further caret stays inside the last one.
    return SplitAt(group, u'^', 4);
}

std::string DcmUnicodeItem::FromUnicodePersonName(DcmItem& item, const std::u16string& text,
                                                  CharsetDefinitionList* list)
{
    // Each call gets a fresh context.
    EncodeContext context;
    return FromUnicodePersonNameIn(item, text, list, context);
}

std::string DcmUnicodeItem::FromUnicodePersonNameIn(DcmItem& item, const std::u16string& text,
                                                    CharsetDefinitionList* list, EncodeContext& context)
{
    if (text.empty())
        return {};
    const std::vector<std::u16string> groups = SplitGroups(text);
    std::unique_ptr<CharsetDefinitionList> own;
    if (list == nullptr) {
        // Without a given list, the item's own (0008,0005) is read, and the list is owned here for
        // the call.
        own = std::make_unique<CharsetDefinitionList>(&item);
        list = own.get();
    }

    // The first (alphabetic) group must fit the initial set; otherwise the item goes to UTF-8.
    {
        CCharsetConversion conversion;
        // front() needs a non-empty list; a list built from an item always holds at least one
        // definition.
        conversion.SelectTable(list->GetDefinitions().front().element.table);
        // Example: if the initial set is "ISO_IR 6" and the first group has characters outside it,
        // the encoding is empty. The item must then move to UTF-8 before any component is encoded.
        if (conversion.FromUnicode(groups.front()).empty() && !IsUtf8Only(*list)) {
            if (!context.touchItem) {
                (void)list->Add(CharsetDefinition::Utf8(), true);
                context.needsUtf8 = true;
                return {};
            }
            // With touchItem the whole item is re-encoded to UTF-8 now and the list is read again
            // from it. A failure becomes an exception, which Guarded higher up turns into a
            // condition.
            const OFCondition status = ConvertToCharset(item, CharsetDefinition::Utf8());
            if (status.bad())
                throw std::runtime_error(status.text());
            own = std::make_unique<CharsetDefinitionList>(&item);
            list = own.get();
        }
    }

    for (;;) {
        // Taken at the start of each pass. After a restart the list is UTF-8 only, so a second
        // restart cannot happen.
        const bool wasUtf8 = IsUtf8Only(*list);
        std::string out;
        bool startAgain = false;
        for (size_t g = 0; g < groups.size() && !startAgain; ++g) {
            if (g > 0)
                out += '=';
            const std::vector<std::u16string> components = SplitComponents(groups[g]);
            for (size_t c = 0; c < components.size(); ++c) {
                if (c > 0)
                    out += '^';
                out += FromUnicodeIn(item, components[c], list, context);
                // The caller starts again with the changed list, so the partial output is dropped.
                if (context.needsUtf8)
                    return {};
                // A component that took the item to UTF-8 makes the ones before it stale.
                if (!wasUtf8 && IsUtf8Only(*list)) {
                    startAgain = true;
                    break;
                }
            }
        }
        if (!startAgain)
            return out;
    }
}

// ---- Whole items ----

struct DcmUnicodeItem::ConversionPlan {
    // Holds one planned write: the element, its old bytes kept for rollback, and the new bytes to
    // write.
    struct Value {
        DcmElement* element;
        std::string oldValue;
        std::string newValue;
    };
    // Kept in walk order; CommitConversion writes them in this order and undoes a leading run of
    // them on failure.
    std::vector<Value> values;
    // Nested items that declare their own (0008,0005).
    std::vector<DcmItem*> charsetItems;
};

namespace {

// Saved (0008,0005) of an item, to put back when a conversion cannot be completed.
struct SavedCharset {
    DcmItem* item;
    bool present;
    std::string value;

    // present records whether the element existed, so Restore can delete one that the conversion
    // added.
    explicit SavedCharset(DcmItem* i) : item(i), present(i->tagExists(DCM_SpecificCharacterSet))
    {
        const char* text = nullptr;
        // A present element whose value cannot be read is restored as empty text.
        if (present && item->findAndGetString(DCM_SpecificCharacterSet, text).good() && text)
            value = text;
    }

    void Restore() const
    {
        if (present)
            (void)item->putAndInsertString(DCM_SpecificCharacterSet, value.c_str(), OFTrue);
        else
            (void)item->findAndDeleteElement(DCM_SpecificCharacterSet);
    }
};

} // namespace

OFCondition DcmUnicodeItem::ComputeConversion(DcmItem& root, CharsetDefinitionList& list, ConversionPlan& plan,
                                              bool everything)
{
    // Walks one item. `source` is the list of the nearest item that declares (0008,0005);
    // `reencode` tells whether the values under it are re-encoded (an item whose own set is
    // already the target is left alone unless `everything`).
    struct Walker {
        DcmItem& root;
        CharsetDefinitionList& target;
        ConversionPlan& plan;
        bool everything;
        // Both flags start off, so encoding never converts the item itself. It only sets
        // needsUtf8, which stops the walk.
        EncodeContext context{false, false};

        OFCondition Walk(DcmItem& item, const CharsetDefinitionList& source, bool reencode)
        {
            for (unsigned long i = 0; i < item.card(); ++i) {
                DcmElement* element = item.getElement(i);
                if (element == nullptr)
                    continue;
                // Sequences are never encoded themselves; each of their items is walked with the
                // list that governs it.
                if (element->ident() == EVR_SQ) {
                    auto* sequence = static_cast<DcmSequenceOfItems*>(element);
                    for (unsigned long j = 0; j < sequence->card(); ++j) {
                        DcmItem* nested = sequence->getItem(j);
                        if (nested == nullptr)
                            continue;
                        OFCondition status;
                        if (nested->tagExists(DCM_SpecificCharacterSet)) {
                            const CharsetDefinitionList own(nested);
                            // A nested item whose own list already equals the target is walked
                            // without re-encoding, and its (0008,0005) is not rewritten.
                            const bool differs = everything || own.GetDefinitions() != target.GetDefinitions();
                            if (differs)
                                plan.charsetItems.push_back(nested);
                            status = Walk(*nested, own, differs);
                        } else {
                            status = Walk(*nested, source, reencode);
                        }
                        // A value that needs UTF-8 ends the walk at once, and the outer loop
                        // throws the partial plan away.
                        if (status.bad() || context.needsUtf8)
                            return status;
                    }
                    continue;
                }
                // A leaf's ident() is its VR, so only charset-VR values under a re-encoding list
                // are planned.
                if (!reencode || !IsCharsetVR(element->ident()))
                    continue;
                char* raw = nullptr;
                Uint32 length = 0;
                const OFCondition status = element->getString(raw, length);
                if (status.bad())
                    return status;
                if (raw == nullptr || length == 0)
                    continue;
                const std::string oldValue(raw, length);
                // A copy is made because ToUnicode takes a non-const list, and source must stay
                // unchanged for the next values.
                CharsetDefinitionList decodeList = source;
                const std::u16string text = ToUnicode(item, oldValue, &decodeList);
                // Values are encoded against the target list and the root, never against the
                // nested item.
                std::string newValue = element->ident() == EVR_PN
                                           ? FromUnicodePersonNameIn(root, text, &target, context)
                                           : FromUnicodeIn(root, text, &target, context);
                if (context.needsUtf8)
                    return EC_Normal;
                plan.values.push_back({element, oldValue, std::move(newValue)});
            }
            return EC_Normal;
        }
    };

    return Guarded(EC_CharsetUnknownToUnicode, [&] {
        for (;;) {
            // Each pass starts from an empty plan and a fresh walker, so needsUtf8 is cleared
            // again.
            plan = ConversionPlan();
            Walker walker{root, list, plan, everything};
            // The root's values are re-encoded only when everything is asked for or Add replaced
            // the root's sets.
            const OFCondition status = walker.Walk(root, CharsetDefinitionList(&root), everything || list.IsReplaced());
            if (status.bad() || !walker.context.needsUtf8)
                return status;
            // A value needs UTF-8: the list is now "ISO_IR 192" alone; start again with it.
        }
    });
}

OFCondition DcmUnicodeItem::CommitConversion(DcmItem& item, CharsetDefinitionList& list, ConversionPlan& plan,
                                             bool writeCharset)
{
    std::vector<SavedCharset> saved;
    if (writeCharset) {
        // (0008,0005) is saved before any change, for the root and for each nested item that will
        // get the new value.
        saved.emplace_back(&item);
        for (DcmItem* nested : plan.charsetItems)
            saved.emplace_back(nested);
    }
    size_t done = 0;
    // Restores the first done values to their old bytes, then every saved (0008,0005), whether it
    // was present or not.
    auto rollBack = [&] {
        for (size_t i = 0; i < done; ++i) {
            const auto& v = plan.values[i];
            (void)v.element->putString(v.oldValue.c_str(), static_cast<Uint32>(v.oldValue.size()));
        }
        for (const auto& s : saved)
            s.Restore();
    };

    for (; done < plan.values.size(); ++done) {
        const auto& v = plan.values[done];
        // On a failed write, rollBack restores the values written before it; the failing element
        // is not counted in done.
        const OFCondition status = v.element->putString(v.newValue.c_str(), static_cast<Uint32>(v.newValue.size()));
        if (status.bad()) {
            rollBack();
            return status;
        }
    }
    if (writeCharset) {
        // One text serves all the items. GetValue is not called again, so the pointer stays valid
        // through the loop.
        const char* value = list.GetValue();
        bool ok = item.putAndInsertString(DCM_SpecificCharacterSet, value, OFTrue).good();
        // The && stops writing after the first failure, and rollBack still restores every saved
        // item.
        for (DcmItem* nested : plan.charsetItems)
            ok = ok && nested->putAndInsertString(DCM_SpecificCharacterSet, value, OFTrue).good();
        if (!ok) {
            rollBack();
            return EC_CharsetCannotUpdate;
        }
    }
    return EC_Normal;
}

OFCondition DcmUnicodeItem::ConvertElements(DcmItem& item, CharsetDefinitionList* list)
{
    if (list == nullptr)
        return EC_IllegalParameter;
    ConversionPlan plan;
    // everything re-encodes every charset value to the list, whatever sets the items declare now.
    const OFCondition status = ComputeConversion(item, *list, plan, true);
    if (status.bad())
        return status;
    // writeCharset is false, so only the values change and each item's (0008,0005) keeps its text.
    return CommitConversion(item, *list, plan, false);
}

OFCondition DcmUnicodeItem::ConvertToCharset(DcmItem& item, const CharsetDefinition& target)
{
    CharsetDefinitionList list(&item);
    // replace lets UTF-8, or another plain set, take the place of the item's current set. A
    // refused combination returns EC_CharsetNotAllowed.
    const OFCondition added = list.Add(target, true);
    if (added.bad())
        return added;
    // Only the default set remains, for example when the target was the default, so values and
    // (0008,0005) stay as they are.
    if (list.IsDefaultOnly())
        return EC_Normal;
    // Values are re-encoded when the item's sets were replaced, and in nested items that
    // declare sets of their own other than the target.
    ConversionPlan plan;
    const OFCondition status = ComputeConversion(item, list, plan, false);
    if (status.bad())
        return status;
    return CommitConversion(item, list, plan, true);
}
