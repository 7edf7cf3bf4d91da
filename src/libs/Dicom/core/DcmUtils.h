#pragma once
// Dataset and string helpers shared by the SCP, the SCUs, forwarding, the attribute rules and the
// configuration: value matching, sequence item resolution, element text, tag-key text, SOP UIDs,
// Bits Stored and UID dictionary tests. They keep no state; each is safe on any thread as long
// as the dataset passed in is not shared.

#include <algorithm>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dctagkey.h>
#include <dcmtk/ofstd/ofcond.h>

namespace Dicom {

// The tag key that stands for "no tag" / "the dataset itself": (ffff,ffff).
inline const DcmTagKey kNoTagKey(0xffff, 0xffff);

// Matches value against pattern: with regex set, pattern is an ECMAScript regular expression
// (case-sensitive) searched anywhere in value; a pattern that does not compile or a search the
// library aborts logs WARN "Regular expression error (<message>)" to the logger "router" and
// gives false. Without regex: wildcardMatch. A null value or pattern gives false.
bool compare(const char* value, const char* pattern, bool regex);
bool compare(const std::string& value, const std::string& pattern, bool regex);
// As compare; regexFailed tells whether the false came from a regular-expression error (after
// the WARN), so that a caller can keep that false from being negated.
bool compare(const std::string& value, const std::string& pattern, bool regex, bool& regexFailed);
// As compare, but a regular-expression error is not logged: its text goes into errorText for the
// caller to log with its own context.
bool compare(const std::string& value, const std::string& pattern, bool regex, bool& regexFailed,
             std::string& errorText);

// Whole-text wildcard match after trailing white space is cut from both texts: "*" matches any
// run of characters (also none), "?" exactly one, every other byte itself, case-sensitive, no
// escape. Iterative; time at most proportional to value length times pattern length. A null
// text gives false.
bool wildcardMatch(const char* value, const char* pattern);
bool wildcardMatch(const std::string& value, const std::string& pattern);

// Resolves the item an attribute action or condition works on. seqKey (ffff,ffff): the item
// itself. Otherwise the 1-based itemNumber becomes an index (n >= 0 gives n-1; -1 and -2 stay)
// and findOrCreateSequenceItem runs with searchNested set. out is null on failure.
OFCondition getItem(DcmItem*& out, DcmItem* item, const DcmTagKey& seqKey, int itemNumber, bool create);

// Finds item number index (0-based) of the sequence seqKey in item (depth-first through nested
// items when searchNested is set). With create, a missing item is made empty and placed in the
// sequence of that tag at the top level of item (created when missing): index -2 (or lower)
// appends, -1 inserts before the last item (appends into an empty sequence), an index past the
// end first appends empty items so that the new item gets that index. Results: EC_Normal with
// out set; EC_IllegalParameter for a null item, seqKey (ffff,ffff) or an index outside the
// sequence without create; the lookup's condition (EC_TagNotFound, EC_InvalidVR, ...) when no
// sequence is found and create is not set or the element is not a sequence.
OFCondition findOrCreateSequenceItem(DcmItem*& out, DcmItem* item, const DcmTagKey& seqKey, long index, bool create,
                                     bool searchNested);

// Reads the whole value of an element as UTF-8 text: values joined by backslashes, numbers as
// decimal text, text values decoded by the item's Specific Character Set. Results:
// EC_IllegalParameter (null item), EC_InvalidTag ((ffff,ffff)), EC_InvalidVR (a tag the data
// dictionary does not know), EC_TagNotFound (no such element), or the reader's condition.
// An element without a value gives EC_Normal and leaves value unchanged, as does every failure.
OFCondition getStringValue(DcmItem* item, const DcmTagKey& key, std::string& value, bool searchNested);

// Writes UTF-8 text as the value of an element at the top level of item, encoded for the
// element's VR and the item's Specific Character Set. A missing element is created; an existing
// one is replaced only when replace is set (else EC_DoubledTag). EC_IllegalParameter for a null
// item, EC_InvalidTag for (ffff,ffff).
OFCondition putStringValue(DcmItem* item, const DcmTagKey& key, const std::string& value, bool replace);

// Bits Stored (0028,0101) of the top level; 0 for a null item or a missing or unreadable value.
Uint16 getBitsStored(DcmItem* item);

// Reads SOP Class UID and SOP Instance UID of the top level (both outputs cleared first; they
// hold what was read in every case). EC_IllegalParameter for a null item;
// NET_EC_InvalidSOPClassUID for a class UID not 1..64 characters long; else
// NET_EC_InvalidSOPInstanceUID for an instance UID not 1..64 characters long; else EC_Normal.
OFCondition getSopUids(DcmItem* item, std::string& sopClassUid, std::string& sopInstanceUid);
// The check of getSopUids on UIDs already read: NET_EC_InvalidSOPClassUID, else
// NET_EC_InvalidSOPInstanceUID, else EC_Normal.
OFCondition checkSopUids(const std::string& sopClassUid, const std::string& sopInstanceUid);

// Tag key from its router.xml text: white space, "(", ")" and "," are dropped; eight characters
// left give group (first four) and element (last four), each read as a hexadecimal number with
// stoi's rules; any other length gives (ffff,ffff). A half that does not begin with a number
// throws std::invalid_argument "invalid stoi argument".
DcmTagKey tagKeyFromString(const std::string& text);

// The strict form: true (and the key) when, once white space, "(", ")" and "," are removed,
// exactly eight hexadecimal digits are left; false for anything else ("(0008,060)",
// "0x080060", "Modality", "00g00060").
bool parseTagKey(const std::string& text, DcmTagKey& key);

// "%04x%04x" of group and element: eight lower-case hexadecimal digits.
std::string tagKeyToString(const DcmTagKey& key);

// The toolkit's text form of a tag for log lines: "(gggg,eeee)", "(????,????)" for (ffff,ffff).
std::string tagKeyLogText(const DcmTagKey& key);

// False only for (0000,0000) and (ffff,ffff): every other pair counts as a tag, whether the data
// dictionary knows it or not.
bool IsValidTag(Uint16 group, Uint16 element);
// True for a private tag (odd group above 0007, not ffff) and for a tag to which the data
// dictionary gives the VR SQ; false otherwise, and always for (ffff,ffff).
bool IsValidSequenceTag(Uint16 group, Uint16 element);
// A key that may name the sequence of a working item: (ffff,ffff) (the dataset itself) or a key
// that IsValidSequenceTag accepts.
bool isSequenceKeyOrNone(const DcmTagKey& key);

// True when the toolkit's UID dictionary has no name for the UID (also for null).
bool isUnknownUID(const char* uid);
bool isUnknownUID(const std::string& uid);

// True when an element of the list equals text exactly.
template <class List>
bool contains(const List& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace Dicom
