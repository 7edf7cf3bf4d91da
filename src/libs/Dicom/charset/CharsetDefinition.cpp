/*
 * Maps the defined terms of (0008,0005) to code elements and escapes, and keeps an item's ordered
 * list of them. One fixed table of defined terms, searched in order, backs every lookup: by term,
 * by escape, and from a plain term to its ISO 2022 form. CharsetDefinitionList splits the item's
 * value at backslashes and feeds each known term to Add. Add's combination rules decide whether
 * the term is appended, replaces the current set, or is refused, and GetValue writes the list back
 * as text. FindCharsetForText probes candidate tables through CanEncode to pick one that holds a
 * given text.
 */
#include "Dicom/charset/CharsetDefinition.h"

#include "Dicom/charset/CharsetConversion.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcitem.h>

makeOFConditionConst(EC_CharsetNotAllowed, OFM_dcmdata, 0x55, OF_error, "Specific character set not allowed");

namespace {

constexpr const char* kIso2022Ir6Term = "ISO 2022 IR 6";

// A plain single-byte term has its own table with no escape and G0 "ISO_IR 6" without an escape.
// It is neither multi-byte nor using code extensions.
CharsetDefinition Plain(const char* term, const char* table)
{
    return {term, {table, nullptr}, {"ISO_IR 6", nullptr}, false, false};
}

// The ISO 2022 form carries the table with its escape, plus a G0 "ISO_IR 6" element whose escape
// is the same for every term built here.
CharsetDefinition Iso2022SingleByte(const char* term, const char* table, const char* escape)
{
    return {term, {table, escape}, {"ISO_IR 6", "\x1b(B"}, false, true};
}

// The defined terms in search order.
const std::vector<CharsetDefinition>& DefinedTerms()
{
    // Built once on first use. Term strings are all distinct, so the first match of FindTerm is
    // the only one. "ISO_IR 13" pairs with "ISO_IR 14" as its G0 set, and the multi-byte ISO 2022
    // terms carry no G0 element.
    static const std::vector<CharsetDefinition> terms = {
        CharsetDefinition::Default(),
        Plain("ISO_IR 100", "ISO_IR 100"),
        Plain("ISO_IR 101", "ISO_IR 101"),
        Plain("ISO_IR 109", "ISO_IR 109"),
        Plain("ISO_IR 110", "ISO_IR 110"),
        Plain("ISO_IR 144", "ISO_IR 144"),
        Plain("ISO_IR 127", "ISO_IR 127"),
        Plain("ISO_IR 126", "ISO_IR 126"),
        Plain("ISO_IR 138", "ISO_IR 138"),
        Plain("ISO_IR 148", "ISO_IR 148"),
        {"ISO_IR 13", {"ISO_IR 13", nullptr}, {"ISO_IR 14", nullptr}, false, false},
        Plain("ISO_IR 166", "ISO_IR 166"),
        {kIso2022Ir6Term, {"ISO_IR 6", "\x1b(B"}, {}, false, true},
        Iso2022SingleByte("ISO 2022 IR 100", "ISO_IR 100", "\x1b-A"),
        Iso2022SingleByte("ISO 2022 IR 101", "ISO_IR 101", "\x1b-B"),
        Iso2022SingleByte("ISO 2022 IR 109", "ISO_IR 109", "\x1b-C"),
        Iso2022SingleByte("ISO 2022 IR 110", "ISO_IR 110", "\x1b-D"),
        Iso2022SingleByte("ISO 2022 IR 144", "ISO_IR 144", "\x1b-L"),
        Iso2022SingleByte("ISO 2022 IR 127", "ISO_IR 127", "\x1b-G"),
        Iso2022SingleByte("ISO 2022 IR 126", "ISO_IR 126", "\x1b-F"),
        Iso2022SingleByte("ISO 2022 IR 138", "ISO_IR 138", "\x1b-H"),
        Iso2022SingleByte("ISO 2022 IR 148", "ISO_IR 148", "\x1b-M"),
        {"ISO 2022 IR 13", {"ISO_IR 13", "\x1b)I"}, {"ISO_IR 14", "\x1b(J"}, false, true},
        Iso2022SingleByte("ISO 2022 IR 166", "ISO_IR 166", "\x1b-T"),
        {"ISO 2022 IR 87", {"ISO_IR 87", "\x1b$B"}, {}, true, true},
        {"ISO 2022 IR 159", {"ISO_IR 159", "\x1b$(D"}, {}, true, true},
        {"ISO 2022 IR 149", {"ISO_IR 149", "\x1b$)C"}, {}, true, true},
        CharsetDefinition::Utf8(),
        {"GB18030", {"GB18030", nullptr}, {}, true, false},
    };
    return terms;
}

bool FindTerm(const std::string& term, CharsetDefinition& definition)
{
    for (const auto& d : DefinedTerms())
        if (d.term == term) {
            // The whole definition is copied, so callers can change theirs without touching the
            // table.
            definition = d;
            return true;
        }
    return false;
}

} // namespace

CharsetCodeElement::CharsetCodeElement(const char* table, const char* escape)
    : table(table != nullptr ? table : ""), escape(escape != nullptr ? escape : "")
{
}

CharsetDefinition::CharsetDefinition(std::string term, CharsetCodeElement element, CharsetCodeElement g0Element,
                                     bool multiByte, bool codeExtension)
    : term(std::move(term)), element(std::move(element)), g0Element(std::move(g0Element)), multiByte(multiByte),
      codeExtension(codeExtension)
{
}

CharsetDefinition CharsetDefinition::Default()
{
    return {"", {"ISO_IR 6", nullptr}, {}, false, false};
}

CharsetDefinition CharsetDefinition::Utf8()
{
    return {"ISO_IR 192", {"ISO_IR 192", nullptr}, {}, true, false};
}

bool CharsetDefinition::Contains(const CharsetCodeElement& codeElement) const
{
    return codeElement == element || codeElement == g0Element;
}

std::optional<std::string> CharsetDefinition::FindEscape(const std::string& table) const
{
    if (element.table == table)
        return element.escape;
    if (g0Element.table == table)
        return g0Element.escape;
    return std::nullopt;
}

bool LookupDefinedTerm(const std::string& term, CharsetDefinition& definition)
{
    // "ISO_IR 14" is the G0 set of the "ISO_IR 13" definition and stands for all of it.
    if (FindTerm(term == "ISO_IR 14" ? std::string("ISO_IR 13") : term, definition))
        return true;
    // An unknown term clears the output to all-empty fields, which is not the same as Default().
    definition = CharsetDefinition();
    return false;
}

bool ToCodeExtensionDefinition(const std::string& term, CharsetDefinition& definition)
{
    // Only the single-byte terms without code extensions have an ISO 2022 form; "" is the default
    // definition's term.
    static const char* const pairs[][2] = {
        {"", kIso2022Ir6Term},
        {"ISO_IR 100", "ISO 2022 IR 100"},
        {"ISO_IR 101", "ISO 2022 IR 101"},
        {"ISO_IR 109", "ISO 2022 IR 109"},
        {"ISO_IR 110", "ISO 2022 IR 110"},
        {"ISO_IR 144", "ISO 2022 IR 144"},
        {"ISO_IR 127", "ISO 2022 IR 127"},
        {"ISO_IR 126", "ISO 2022 IR 126"},
        {"ISO_IR 138", "ISO 2022 IR 138"},
        {"ISO_IR 148", "ISO 2022 IR 148"},
        {"ISO_IR 13", "ISO 2022 IR 13"},
        {"ISO_IR 166", "ISO 2022 IR 166"},
    };
    for (const auto& pair : pairs)
        if (term == pair[0])
            return FindTerm(pair[1], definition);
    definition = CharsetDefinition();
    return false;
}

bool LookupEscapeDefinition(const std::string& escape, CharsetDefinition& definition, bool& asElement)
{
    // The fifteen ISO 2022 definitions, in their order of the table.
    for (const auto& d : DefinedTerms()) {
        // An empty escape skips every row, so the empty definition is returned. Within a row the
        // element escape is tried before the G0 escape. "ISO 2022 IR 6" comes first, and its
        // element escape equals the G0 escape of the Iso2022SingleByte rows, so that escape always
        // yields "ISO 2022 IR 6" with asElement true.
        if (!d.codeExtension || escape.empty())
            continue;
        if (d.element.escape == escape) {
            definition = d;
            asElement = true;
            return true;
        }
        if (!d.g0Element.IsEmpty() && d.g0Element.escape == escape) {
            definition = d;
            asElement = false;
            return true;
        }
    }
    definition = CharsetDefinition();
    return false;
}

bool FindCharsetForText(const std::u16string& text, CharsetCodeElement& element)
{
    // Candidates are tried in this order and the first table that encodes the text wins, so
    // "ISO_IR 6" comes before every other set. Each probe builds its own converter.
    static const CharsetCodeElement candidates[] = {
        {"ISO_IR 6", nullptr},   {"ISO_IR 100", nullptr}, {"ISO_IR 101", nullptr},   {"ISO_IR 109", nullptr},
        {"ISO_IR 110", nullptr}, {"ISO_IR 144", nullptr}, {"ISO_IR 127", nullptr},   {"ISO_IR 126", nullptr},
        {"ISO_IR 138", nullptr}, {"ISO_IR 148", nullptr}, {"ISO_IR 13", nullptr},    {"ISO_IR 14", nullptr},
        {"ISO_IR 166", nullptr}, {"ISO_IR 87", "\x1b$B"}, {"ISO_IR 159", "\x1b$(D"}, {"ISO_IR 149", "\x1b$)C"},
        {"ISO_IR 192", nullptr}, {"GB18030", nullptr},
    };
    // Cleared before the search, so a false return leaves an empty element. Empty text always ends
    // there, since CanEncode is false for it.
    element = CharsetCodeElement();
    for (const auto& candidate : candidates)
        if (CanEncode(candidate.table, text)) {
            element = candidate;
            return true;
        }
    return false;
}

CharsetDefinitionList::CharsetDefinitionList(DcmItem* item)
{
    const char* text = nullptr;
    // An empty item or an unreadable element counts the same as a missing one. AddDefinition is
    // enough here because the list is still empty.
    if (item == nullptr || item->card() == 0 || item->findAndGetString(DCM_SpecificCharacterSet, text, OFFalse).bad() ||
        text == nullptr || *text == '\0') {
        AddDefinition(CharsetDefinition::Default());
        return;
    }
    const std::string value(text);
    size_t start = 0;
    // Example: "\ISO 2022 IR 87" splits into "" and "ISO 2022 IR 87". The leading empty piece
    // stands for "ISO 2022 IR 6", and the second piece is appended because both use code
    // extensions.
    for (bool first = true;; first = false) {
        const size_t end = value.find('\\', start);
        const std::string piece = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        CharsetDefinition definition;
        if (end != std::string::npos) {
            // A piece that a backslash follows; unknown terms are skipped.
            const bool known =
                (first && piece.empty()) ? FindTerm(kIso2022Ir6Term, definition) : LookupDefinedTerm(piece, definition);
            if (known)
                (void)Add(definition, false);
            start = end + 1;
            continue;
        }
        // Unlike earlier pieces, an unknown last piece is not skipped: the default definition is
        // added in its place, and Add may still refuse it.
        if (!LookupDefinedTerm(piece, definition))
            definition = CharsetDefinition::Default();
        (void)Add(definition, false);
        break;
    }
}

OFCondition CharsetDefinitionList::Add(const CharsetDefinition& d, bool replace)
{
    // The first definition always goes in, and it fixes codeExtension_ for the list.
    if (definitions_.empty()) {
        definitions_.push_back(d);
        codeExtension_ = d.codeExtension;
        return EC_Normal;
    }
    // A definition already present is accepted as it is, and replaced_ is not set even when
    // replace is true.
    for (const auto& existing : definitions_)
        if (existing == d)
            return EC_Normal;
    if (codeExtension_ && d.codeExtension) {
        definitions_.push_back(d);
        return EC_Normal;
    }
    // A lone default gives way to any other plain definition, and this does not count as a
    // replacement.
    if (IsDefaultOnly() && !codeExtension_ && !d.codeExtension) {
        definitions_.front() = d;
        return EC_Normal;
    }
    if (replace && definitions_.size() == 1 && !codeExtension_ && !d.codeExtension) {
        definitions_.front() = d;
        replaced_ = true;
        return EC_Normal;
    }
    // UTF-8 with replace wins over any list, even one with code extensions, and is left alone in
    // the list.
    if (replace && d.element.table == "ISO_IR 192") {
        definitions_.assign(1, d);
        replaced_ = true;
        codeExtension_ = false;
        return EC_Normal;
    }
    CharsetDefinition extended;
    // A single plain set meeting an ISO 2022 set first turns into its own ISO 2022 form. For
    // example, {"ISO_IR 100"} plus "ISO 2022 IR 87" gives {"ISO 2022 IR 100", "ISO 2022 IR 87"},
    // and the default becomes "ISO 2022 IR 6".
    if (definitions_.size() == 1 && !definitions_.front().codeExtension && d.codeExtension &&
        ToCodeExtensionDefinition(definitions_.front().term, extended)) {
        definitions_ = {extended, d};
        codeExtension_ = true;
        return EC_Normal;
    }
    // Every other combination is refused and the list stays unchanged; examples are a second plain
    // set or UTF-8 without replace.
    return EC_CharsetNotAllowed;
}

void CharsetDefinitionList::AddDefinition(const CharsetDefinition& definition)
{
    // Bypasses the rules and leaves codeExtension_ and replaced_ as they are.
    definitions_.push_back(definition);
}

bool CharsetDefinitionList::FindDefinition(const std::string& escape, CharsetCodeElement& element,
                                           bool& multiByte) const
{
    // An empty escape never matches, even though plain definitions have empty escapes.
    if (escape.empty())
        return false;
    for (const auto& d : definitions_) {
        if (d.element.escape == escape) {
            element = d.element;
            multiByte = d.multiByte;
            return true;
        }
        if (!d.g0Element.IsEmpty() && d.g0Element.escape == escape) {
            element = d.g0Element;
            multiByte = d.multiByte;
            return true;
        }
    }
    return false;
}

bool CharsetDefinitionList::IsDefaultOnly() const
{
    // The comparison with Default() is field by field, so a lone definition that differs in any
    // field does not count.
    return definitions_.size() == 1 && definitions_.front() == CharsetDefinition::Default();
}

const char* CharsetDefinitionList::GetValue()
{
    if (definitions_.empty())
        return nullptr;
    CharsetDefinition ir6;
    // The "ISO 2022 IR 6" row is in the table, so ir6 is always filled.
    FindTerm(kIso2022Ir6Term, ir6);
    valueText_.clear();
    for (size_t i = 0; i < definitions_.size(); ++i) {
        if (i > 0)
            valueText_ += '\\';
        // A first "ISO 2022 IR 6" is written as an empty value when others follow: {"ISO 2022 IR
        // 6", "ISO 2022 IR 87"} gives "\ISO 2022 IR 87". A lone default gives "".
        if (!(i == 0 && definitions_.size() > 1 && definitions_[i] == ir6))
            valueText_ += definitions_[i].term;
    }
    // Points into valueText_, which the next call rebuilds.
    return valueText_.c_str();
}
