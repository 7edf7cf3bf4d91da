#pragma once
// The Specific Character Set (0008,0005) of a DICOM item: its defined terms, the code elements
// and escape sequences behind them, and the rules under which sets may be combined.

#include <optional>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcond.h>

class DcmItem;

// "Specific character set not allowed" (module dcmdata, code 0x55): a definition that cannot be
// combined with a list.
extern const OFConditionConst EC_CharsetNotAllowed;

// One code element: a table name of the code-page table (or empty) and the ISO 2022 escape
// sequence that designates it (or empty).
struct CharsetCodeElement {
    CharsetCodeElement() = default;
    // A null text gives an empty field.
    CharsetCodeElement(const char* table, const char* escape);

    bool IsEmpty() const { return table.empty() && escape.empty(); }
    bool operator==(const CharsetCodeElement& other) const = default;

    std::string table;
    std::string escape;
};

// What one defined term of (0008,0005) stands for.
struct CharsetDefinition {
    // The empty definition: every field empty or false.
    CharsetDefinition() = default;
    CharsetDefinition(std::string term, CharsetCodeElement element, CharsetCodeElement g0Element, bool multiByte,
                      bool codeExtension);

    // {term empty, {"ISO_IR 6"}, no G0 element, single-byte, no code extensions}.
    static CharsetDefinition Default();
    // {"ISO_IR 192", {"ISO_IR 192"}, no G0 element, multi-byte, no code extensions}.
    static CharsetDefinition Utf8();

    // True when the element equals `element` or `g0Element`.
    bool Contains(const CharsetCodeElement& codeElement) const;
    // The escape of `element` when its table is `table`, else that of `g0Element`, else none.
    std::optional<std::string> FindEscape(const std::string& table) const;

    bool operator==(const CharsetDefinition& other) const = default;

    std::string term;             // as written in (0008,0005); empty for the default
    CharsetCodeElement element;   // the set itself (G1 of a single-byte ISO 2022 term)
    CharsetCodeElement g0Element; // the G0 set that goes with it, or empty
    bool multiByte = false;
    bool codeExtension = false; // the term uses ISO 2022 escape sequences
};

// The definition a defined term stands for; false (and the empty definition) for an unknown
// term. The empty term gives the default definition; "ISO_IR 14" gives the "ISO_IR 13" one.
bool LookupDefinedTerm(const std::string& term, CharsetDefinition& definition);

// The ISO 2022 form of a definition without code extensions ("ISO_IR 100" ->
// "ISO 2022 IR 100", the default -> "ISO 2022 IR 6"); false (and the empty definition) for any
// other term.
bool ToCodeExtensionDefinition(const std::string& term, CharsetDefinition& definition);

// The ISO 2022 definition whose element escape (asElement true) or G0 escape (asElement false)
// is `escape`. No match: false, the empty definition, asElement untouched.
bool LookupEscapeDefinition(const std::string& escape, CharsetDefinition& definition, bool& asElement);

// The first code element of a fixed candidate list that encodes the whole text; the element is
// cleared first. Single-byte elements come without escape, the three multi-byte ones with it.
bool FindCharsetForText(const std::u16string& text, CharsetCodeElement& element);

// The Specific Character Set of one item: an ordered list of definitions, the first being the
// initial set of every value. Created by the code that needs it; not shared between threads.
class CharsetDefinitionList {
public:
    CharsetDefinitionList() = default;
    // Builds the list from the item's own (0008,0005) (nested items are not searched); the
    // default definition when there is no item, no element or no text.
    explicit CharsetDefinitionList(DcmItem* item);

    // Adds a definition under the combination rules; EC_Normal or EC_CharsetNotAllowed (the
    // list unchanged).
    OFCondition Add(const CharsetDefinition& definition, bool replace);
    // Appends without any check.
    void AddDefinition(const CharsetDefinition& definition);

    // The first element (an `element`, then its `g0Element`) in list order whose escape is
    // `escape`, with the multi-byte flag of its definition. No match: false, outputs untouched.
    bool FindDefinition(const std::string& escape, CharsetCodeElement& element, bool& multiByte) const;

    // Exactly one definition, and it is the default one.
    bool IsDefaultOnly() const;

    // The (0008,0005) text of the list, valid until the next call; null for an empty list.
    const char* GetValue();

    bool IsCodeExtension() const { return codeExtension_; }
    bool IsReplaced() const { return replaced_; }
    const std::vector<CharsetDefinition>& GetDefinitions() const { return definitions_; }

private:
    std::vector<CharsetDefinition> definitions_;
    std::string valueText_;
    bool replaced_ = false;
    bool codeExtension_ = false;
};
