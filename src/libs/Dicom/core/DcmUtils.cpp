/*
 * Stateless helpers over DCMTK datasets and router text. The compare overloads each fill in the
 * defaults of the next and end in the five-argument form, which picks wildcardMatch or regexSearch
 * and turns a regex exception into false plus its message; only the four-argument form logs.
 * getItem maps a 1-based item number to an index and hands off to findOrCreateSequenceItem, which
 * on a miss builds an item and lets PlaceItem put it into a top-level sequence. The element text
 * functions check the key and delegate to the Detail element-text functions.
 */
#include "Dicom/core/DcmUtils.h"

#include "Dicom/core/DcmElementText.h"
#include "Dicom/core/DcmRegex.h"
#include "common/NumberText.h"
#include "common/RouterLog.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/oflog/oflog.h>

namespace Dicom {

namespace {

bool IsSpace(char c)
{
    // The cast to unsigned char keeps bytes above 0x7f from reaching isspace as negative values,
    // which the standard leaves undefined.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view TrimTrailingSpace(std::string_view text)
{
    size_t length = text.size();
    // Only the end is trimmed: leading white space stays and has to be matched by the pattern, so
    // " a" does not match "a".
    while (length > 0 && IsSpace(text[length - 1]))
        --length;
    return text.substr(0, length);
}

bool IsNoTag(const DcmTagKey& key)
{
    return key.getGroup() == 0xffff && key.getElement() == 0xffff;
}

// Places a new item into the sequence seqKey at the top level of parent (created there when
// missing), so that: index -1 lands before the last item (or first into an empty sequence),
// 0 <= index < count lands before item index, index > count lands at index after empty
// padding items, anything else is appended. Takes ownership of newItem on success only.
OFCondition PlaceItem(DcmItem& parent, const DcmTagKey& seqKey, DcmItem* newItem, long index)
{
    DcmSequenceOfItems* sequence = nullptr;
    // OFFalse limits the lookup to the top level of parent, so a sequence of that tag inside a
    // nested item is not used here.
    OFCondition status = parent.findAndGetSequence(seqKey, sequence, OFFalse);
    if (status == EC_TagNotFound) {
        // The unique_ptr frees the new sequence if insert fails; parent owns it only once insert
        // has succeeded.
        auto created = std::make_unique<DcmSequenceOfItems>(DcmTag(seqKey));
        status = parent.insert(created.get(), OFFalse);
        if (status.bad())
            return status;
        sequence = created.release();
    } else if (status.bad()) {
        return status;
    }
    // Guards against a good condition that still left no sequence pointer.
    if (sequence == nullptr)
        return EC_CorruptedData;

    const long count = static_cast<long>(sequence->card());
    // With count 3, index -1 inserts before item 2, so the new item becomes index 2 and the old
    // last item moves to 3; with count 0 this branch is skipped and the item is appended below.
    if (index == -1 && count > 0)
        return sequence->insert(newItem, static_cast<unsigned long>(count - 1), OFTrue);
    // Index 1 with count 3 puts the new item at index 1 and moves the old items 1 and 2 up by one.
    if (index >= 0 && index < count)
        return sequence->insert(newItem, static_cast<unsigned long>(index), OFTrue);
    // Padding items stay in the sequence even when the final append fails; an append into a
    // list only fails for a null item.
    for (long i = count; i < index; ++i) {
        // With count 2 and index 5, items 2, 3 and 4 are empty padding and the new item is
        // appended as index 5; for index -2 or below the loop never runs and the item is simply
        // appended.
        status = sequence->append(new DcmItem());
        if (status.bad())
            return status;
    }
    return sequence->append(newItem);
}

} // namespace

bool compare(const char* value, const char* pattern, bool regex)
{
    // Checked here because building a std::string from a null pointer is undefined.
    if (value == nullptr || pattern == nullptr)
        return false;
    bool regexFailed = false;
    // The flag is dropped, but a regex error is still logged as WARN by the overload called.
    return compare(std::string(value), std::string(pattern), regex, regexFailed);
}

bool compare(const std::string& value, const std::string& pattern, bool regex)
{
    bool regexFailed = false;
    return compare(value, pattern, regex, regexFailed);
}

bool compare(const std::string& value, const std::string& pattern, bool regex, bool& regexFailed)
{
    std::string errorText;
    const bool matches = compare(value, pattern, regex, regexFailed, errorText);
    // errorText is filled only on a regex exception, so a plain non-match logs nothing.
    if (regexFailed)
        OFLOG_WARN(RouterLogger(), "Regular expression error (" << errorText << ")");
    return matches;
}

bool compare(const std::string& value, const std::string& pattern, bool regex, bool& regexFailed,
             std::string& errorText)
{
    // Reset first so that a caller reusing the flag never sees a stale true after a wildcard match
    // or a successful search.
    regexFailed = false;
    if (!regex)
        return wildcardMatch(value, pattern);
    try {
        return regexSearch(value, pattern);
    } catch (const std::exception& e) {
        // Falls through to the failure result below instead of returning inside the handler.
        errorText = e.what();
    }
    regexFailed = true;
    return false;
}

bool wildcardMatch(const char* value, const char* pattern)
{
    if (value == nullptr || pattern == nullptr)
        return false;
    // Both views point into the caller's strings, which live for the whole call, so no copy is
    // made.
    const std::string_view text = TrimTrailingSpace(value);
    const std::string_view mask = TrimTrailingSpace(pattern);

    // Greedy scan that, on a mismatch, goes back to the last star and lets it take one more
    // character. Each star restart moves the text position forward, so the work is bounded by
    // text length times pattern length.
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < mask.size() && mask[p] == '*') {
            // The star is remembered with the text position where it started, and at first it
            // matches nothing.
            starP = p++;
            starT = t;
        } else if (p < mask.size() && (mask[p] == '?' || mask[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // Backtrack: the pattern restarts just after the last star, which takes one more
            // character. For "abc" against "a*c", the "c" fails at "b", t moves to 2, and "c" then
            // matches, leaving p at the end.
            p = starP + 1;
            t = ++starT;
        } else {
            // A mismatch with no star seen yet cannot be undone.
            return false;
        }
    }
    // Once the text is used up, only stars may remain in the pattern, since they can match
    // nothing: "ab" matches "ab**" but not "ab?".
    while (p < mask.size() && mask[p] == '*')
        ++p;
    return p == mask.size();
}

bool wildcardMatch(const std::string& value, const std::string& pattern)
{
    return wildcardMatch(value.c_str(), pattern.c_str());
}

OFCondition getItem(DcmItem*& out, DcmItem* item, const DcmTagKey& seqKey, int itemNumber, bool create)
{
    // out is cleared first so that callers see null on every failure path.
    out = nullptr;
    if (IsNoTag(seqKey)) {
        // For (ffff,ffff) the given item comes back as it is, null included, with EC_Normal and no
        // lookup.
        out = item;
        return EC_Normal;
    }
    // Item number 3 becomes index 2 and 1 becomes 0, but 0 becomes -1 (before the last item), the
    // same as -1; -2 stays -2 and appends when creating.
    const long index = itemNumber >= 0 ? static_cast<long>(itemNumber) - 1 : itemNumber;
    return findOrCreateSequenceItem(out, item, seqKey, index, create, true);
}

OFCondition findOrCreateSequenceItem(DcmItem*& out, DcmItem* item, const DcmTagKey& seqKey, long index, bool create,
                                     bool searchNested)
{
    out = nullptr;
    if (item == nullptr || IsNoTag(seqKey))
        return EC_IllegalParameter;

    DcmSequenceOfItems* sequence = nullptr;
    // With searchNested the lookup walks nested items too, so the sequence found may belong to a
    // nested item.
    const OFCondition status = item->findAndGetSequence(seqKey, sequence, searchNested ? OFTrue : OFFalse);
    if (status.good() && sequence != nullptr) {
        // A negative index never selects an existing item; -1 and -2 only take effect with create.
        if (index >= 0 && static_cast<unsigned long>(index) < sequence->card()) {
            out = sequence->getItem(static_cast<unsigned long>(index));
            return out != nullptr ? EC_Normal : EC_IllegalParameter;
        }
        if (!create)
            return EC_IllegalParameter;
    } else if (!create || status != EC_TagNotFound) {
        // A good status with a null sequence comes back as EC_IllegalParameter. A sequence that is
        // missing but may be created falls through to the creation below, as does an out-of-range
        // index with create.
        return status.bad() ? status : EC_IllegalParameter;
    }

    // The unique_ptr frees the item if PlaceItem fails; on success the sequence owns it and out
    // points into the dataset.
    auto newItem = std::make_unique<DcmItem>();
    const OFCondition placed = PlaceItem(*item, seqKey, newItem.get(), index);
    if (placed.bad())
        return placed;
    out = newItem.release();
    return EC_Normal;
}

OFCondition getStringValue(DcmItem* item, const DcmTagKey& key, std::string& value, bool searchNested)
{
    if (item == nullptr)
        return EC_IllegalParameter;
    if (IsNoTag(key))
        return EC_InvalidTag;
    // Building a DcmTag looks the key up in the data dictionary; an unknown VR means it has no
    // entry there, and the dataset is then not read at all.
    const DcmEVR dictionaryVr = DcmTag(key).getEVR();
    if (dictionaryVr == EVR_UNKNOWN || dictionaryVr == EVR_UNKNOWN2B)
        return EC_InvalidVR;
    return Detail::ReadElementText(*item, key, value, searchNested);
}

OFCondition putStringValue(DcmItem* item, const DcmTagKey& key, const std::string& value, bool replace)
{
    if (item == nullptr)
        return EC_IllegalParameter;
    if (IsNoTag(key))
        return EC_InvalidTag;
    return Detail::WriteElementText(*item, key, value, replace);
}

Uint16 getBitsStored(DcmItem* item)
{
    Uint16 bitsStored = 0;
    // A missing Bits Stored and a stored value of 0 both come back as 0, so callers cannot tell
    // them apart.
    if (item == nullptr || item->findAndGetUint16(DCM_BitsStored, bitsStored).bad())
        return 0;
    return bitsStored;
}

OFCondition getSopUids(DcmItem* item, std::string& sopClassUid, std::string& sopInstanceUid)
{
    sopClassUid.clear();
    sopInstanceUid.clear();
    if (item == nullptr)
        return EC_IllegalParameter;
    OFString text;
    // A failed read leaves that output empty, which checkSopUids then rejects.
    if (item->findAndGetOFString(DCM_SOPClassUID, text).good())
        sopClassUid.assign(text.c_str(), text.length());
    text.clear();
    if (item->findAndGetOFString(DCM_SOPInstanceUID, text).good())
        sopInstanceUid.assign(text.c_str(), text.length());
    return checkSopUids(sopClassUid, sopInstanceUid);
}

OFCondition checkSopUids(const std::string& sopClassUid, const std::string& sopInstanceUid)
{
    // 64 is the longest value the DICOM UI value representation allows; the class UID is checked
    // first, so when both are bad only the class error is reported.
    if (sopClassUid.empty() || sopClassUid.size() > 64)
        return NET_EC_InvalidSOPClassUID;
    if (sopInstanceUid.empty() || sopInstanceUid.size() > 64)
        return NET_EC_InvalidSOPInstanceUID;
    return EC_Normal;
}

DcmTagKey tagKeyFromString(const std::string& text)
{
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        // Only white space and the three separators are dropped; any other character stays and
        // counts toward the eight, so "(0008,0060)" leaves "00080060".
        if (!IsSpace(c) && c != '(' && c != ')' && c != ',')
            digits.push_back(c);
    }
    if (digits.size() != 8)
        return kNoTagKey;
    // Each four-character half goes to ParseInt in base 16, and the result is cast to 16 bits.
    const int group = ParseInt(digits.substr(0, 4), 16);
    const int element = ParseInt(digits.substr(4, 4), 16);
    return DcmTagKey(static_cast<Uint16>(group), static_cast<Uint16>(element));
}

bool parseTagKey(const std::string& text, DcmTagKey& key)
{
    unsigned value = 0;
    int digits = 0;
    for (const char c : text) {
        if (IsSpace(c) || c == '(' || c == ')' || c == ',')
            continue;
        // Stopping at the ninth digit keeps value within 32 bits, so the split below is exact.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || ++digits > 8)
            return false;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    if (digits != 8)
        return false;
    // "(0008,0060)" gives value 0x00080060, so the group is 0x0008 and the element 0x0060.
    key = DcmTagKey(static_cast<Uint16>(value >> 16), static_cast<Uint16>(value & 0xffff));
    return true;
}

std::string tagKeyToString(const DcmTagKey& key)
{
    char text[16];
    // Each 16-bit part takes at most four hexadecimal digits, so eight digits and the terminator
    // fit in the buffer.
    std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(key.getGroup()),
                  static_cast<unsigned>(key.getElement()));
    return text;
}

std::string tagKeyLogText(const DcmTagKey& key)
{
    const OFString text = key.toString();
    return std::string(text.c_str(), text.length());
}

bool IsValidTag(Uint16 group, Uint16 element)
{
    const DcmTagKey key(group, element);
    // Only the key is compared; the data dictionary is not consulted.
    return key != DcmTagKey(0x0000, 0x0000) && key != kNoTagKey;
}

bool IsValidSequenceTag(Uint16 group, Uint16 element)
{
    const DcmTag tag(group, element);
    // The DcmTag takes its VR from the data dictionary, so a public tag that the dictionary does
    // not know, or lists with another VR, is not a sequence tag.
    return tag.isPrivate() || tag.getEVR() == EVR_SQ;
}

bool isSequenceKeyOrNone(const DcmTagKey& key)
{
    return key == kNoTagKey || IsValidSequenceTag(key.getGroup(), key.getElement());
}

bool isUnknownUID(const char* uid)
{
    // dcmFindNameOfUID returns its second argument when the UID has no name, here null, so a null
    // result means unknown.
    return uid == nullptr || dcmFindNameOfUID(uid, nullptr) == nullptr;
}

bool isUnknownUID(const std::string& uid)
{
    return isUnknownUID(uid.c_str());
}

} // namespace Dicom
