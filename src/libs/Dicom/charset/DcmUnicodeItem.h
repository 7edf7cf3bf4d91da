#pragma once
// Text of DICOM items in Unicode: reading and writing text elements as UTF-16 under the
// item's Specific Character Set (0008,0005), decoding and encoding single values with ISO 2022
// escape sequences, and converting a whole item to another character set.
//
// The operations are static and take the item they work on, so they serve any DcmItem,
// datasets included. An item belongs to the thread that works on it; nothing here locks
// except the process-wide AddMissingCharsetsFlag.

#include "Dicom/charset/CharsetDefinition.h"

#include <cstddef>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/ofstd/ofglobal.h>

// Conditions of the character-set layer (module dcmdata, status error). Codes 0x4D (a caught
// runtime error: its message), 0x4E (another standard exception: its message) and 0x51 (a
// failed copy: the system's text) carry texts made at the time.
extern const OFConditionConst EC_CharsetUnknownToUnicode;   // 0x4F
extern const OFConditionConst EC_CharsetUnknownFromUnicode; // 0x50
extern const OFConditionConst EC_CharsetCannotUpdate;       // 0x52 "Can not update specific character set"
extern const OFConditionConst EC_CharsetBufferTooSmall;     // 0x53 "Buffer too small"
constexpr unsigned short EC_CODE_CharsetRuntimeError = 0x4D;
constexpr unsigned short EC_CODE_CharsetStdException = 0x4E;
constexpr unsigned short EC_CODE_CharsetCopyFailed = 0x51;

// One piece of a value in one character set, with the delimiter that ended it (or empty).
struct CharsetSegment {
    std::string text;
    std::string table;
    std::string separator;
};

// The value delimiters "^", "=" and "\".
extern const char* const CharsetDelimiters[3];

// Decoding adds the sets whose escape sequences occur in a value to the item's list while this
// is true (initially true).
extern OFGlobal<OFBool> AddMissingCharsetsFlag;

class DcmUnicodeItem : public DcmItem {
public:
    DcmUnicodeItem() = default;
    explicit DcmUnicodeItem(const DcmTag& tag, Uint32 len = 0) : DcmItem(tag, len) {}
    DcmUnicodeItem(const DcmUnicodeItem& other) = default;
    DcmUnicodeItem& operator=(const DcmUnicodeItem& other) = default;
    ~DcmUnicodeItem() override = default;
    DcmObject* clone() const override { return new DcmUnicodeItem(*this); }

    // True for the VRs whose values the Specific Character Set governs: LO, LT, PN, SH, ST, UC
    // and UT.
    static bool IsCharsetVR(DcmEVR vr);

    // ---- Element text ----

    // Reads the element's whole value (all values with their backslashes) as NUL-terminated
    // UTF-16 into the caller's buffer. `buffer` null: a buffer of text length + 1 units is
    // allocated with new[] and handed over (the caller delete[]s it). A given buffer needs its
    // capacity in units in `*size` (EC_IllegalParameter without a size); too small gives
    // EC_CharsetBufferTooSmall and changes nothing. On success `*size`, when passed, receives
    // the capacity used. Text VRs are decoded under the Specific Character Set of the nearest
    // item that declares one; other VRs are widened byte by byte. An absent element gives the
    // toolkit's condition; an empty one EC_Normal with the buffer untouched.
    static OFCondition GetUnicodeString(DcmItem& item, const DcmTagKey& key, char16_t*& buffer, size_t* size,
                                        bool searchNested = false);
    // The same into a string; an empty element gives EC_Normal and leaves `value` unchanged.
    static OFCondition GetUnicodeString(DcmItem& item, const DcmTagKey& key, std::u16string& value,
                                        bool searchNested = false);

    // Encodes the text for the tag's VR and the item's character sets and stores it at the top
    // level of the item (created when absent, replaced when `replaceOld`). Text VRs may extend
    // (0008,0005) or convert the whole item to "ISO_IR 192" as a side effect. Other VRs take
    // one byte per unit; a unit above U+00FF is refused (code 0x4D).
    static OFCondition PutUnicodeString(DcmItem& item, const DcmTag& tag, const char16_t* value,
                                        bool replaceOld = true);
    static OFCondition PutUnicodeString(DcmItem& item, const DcmTag& tag, const std::u16string& value,
                                        bool replaceOld = true);

    // ---- Whole items ----

    // Combines the target with the item's (0008,0005) (EC_CharsetNotAllowed when they cannot be
    // combined). When the target replaces the item's sets, every text value of the item is
    // re-encoded, and so are the values of nested items that declare sets of their own other
    // than the target; the new values and (0008,0005) (of the item and of those nested items)
    // are stored together, or nothing is changed.
    static OFCondition ConvertToCharset(DcmItem& item, const CharsetDefinition& target);

    // Re-encodes every text element of the item, at every nesting level, with the list (values
    // decoded under the nearest declared set). All values are computed first and stored
    // together; on failure nothing is changed. The list may be extended, or become
    // "ISO_IR 192" alone when a value needs it. Null list: EC_IllegalParameter.
    static OFCondition ConvertElements(DcmItem& item, CharsetDefinitionList* list);

    // ---- Steps of reading and writing ----

    static OFCondition DecodeValue(DcmItem& item, const std::string& value, char16_t*& buffer, size_t* size);
    static OFCondition WidenValue(const std::string& value, char16_t*& buffer, size_t* size);
    static OFCondition CopyToBuffer(char16_t*& buffer, size_t* size, const std::u16string& text);
    static OFCondition EncodeString(DcmItem& item, const std::u16string& text, std::string& out);
    static OFCondition EncodePersonName(DcmItem& item, const std::u16string& text, std::string& out);

    // The Person Name encoder: component groups and components each encoded by themselves.
    // When the first group does not fit the initial set, the item is converted to
    // "ISO_IR 192" first. Throws std::runtime_error on failure.
    static std::string FromUnicodePersonName(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list);
    // At most three groups (cut at the first two "="), at most five components (first four "^").
    static std::vector<std::u16string> SplitGroups(const std::u16string& text);
    static std::vector<std::u16string> SplitComponents(const std::u16string& group);

    // ---- Values ----

    // Decodes one value. A null list: one is built from the item (its own (0008,0005)); a given
    // list may be extended by the sets the value's escape sequences name. Throws
    // std::runtime_error (or a derived class) on failure; nothing partial is returned.
    static std::u16string ToUnicode(DcmItem& item, const std::string& value, CharsetDefinitionList* list);

    // Encodes one value, character by character into the first set that holds it, with escape
    // sequences where the sets change; seven-bit bytes return to the initial set at the end of
    // the value. May extend the list and (0008,0005) of the item, or convert the whole item to
    // "ISO_IR 192" and start again. Throws std::runtime_error on failure.
    static std::string FromUnicode(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list);

    // Adds to the list the ISO 2022 definitions whose escape sequences occur in the value.
    static void AddMissingCharsets(const std::string& value, CharsetDefinitionList& list);

    // Cuts the value into segments of one character set each.
    static void SplitAtEscapes(const std::string& value, const CharsetDefinitionList& list,
                               std::vector<CharsetSegment>& segments);

private:
    // How an encoding may touch the item: while a whole item is being converted, nothing is
    // written into it; a value that needs "ISO_IR 192" only raises `needsUtf8`.
    struct EncodeContext {
        bool touchItem = true;
        bool needsUtf8 = false;
    };
    struct ConversionPlan;

    static std::string FromUnicodeIn(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list,
                                     EncodeContext& context);
    // One pass over the value; `startAgain` when the item went to UTF-8 under it.
    static std::string EncodeValue(DcmItem& item, const std::u16string& text, CharsetDefinitionList& list,
                                   EncodeContext& context, bool& startAgain);
    static std::string FromUnicodePersonNameIn(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list,
                                               EncodeContext& context);
    static OFCondition ComputeConversion(DcmItem& item, CharsetDefinitionList& list, ConversionPlan& plan,
                                         bool everything);
    static OFCondition CommitConversion(DcmItem& item, CharsetDefinitionList& list, ConversionPlan& plan,
                                        bool writeCharset);
};
