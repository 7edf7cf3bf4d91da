// Decoding and encoding of single values (DcmUnicodeItem).
//
// ISO 2022 model: an escape sequence designates a set either into G0 (ESC ( x, ESC $ B,
// ESC $ ( x: the seven-bit bytes) or into G1 (ESC - x, ESC ) x, ESC $ ) x: the bytes with the
// high bit set). Both are tracked apart, so a two-byte G0 set (JIS X 0208/0212) reads its
// bytes in pairs and a delimiter byte inside a kanji never cuts it, and the encoder puts G0
// back to the initial set at the end of each value (each Person Name component is a value of
// its own here), as the standard's examples do.

#include "Dicom/charset/DcmUnicodeItem.h"

#include "Dicom/charset/CharsetConversion.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include <dcmtk/dcmdata/dcdeftag.h>

const char* const CharsetDelimiters[3] = {"^", "=", "\\"};

OFGlobal<OFBool> AddMissingCharsetsFlag(OFTrue);

namespace {

constexpr char kEsc = 0x1B;
const char* const kEscapeAtEnd = "Invalid escape character (string end reached)";
const char* const kInvalidEscape =
    "Encountered invalid escape character (invalid escape specific character set information)";
const char* const kNoCharset = "Can not convert from unicode (no specific character set)";
const char* const kCannotUpdate = "Can not update specific character set";

bool IsDelimiter(char c)
{
    return c == '^' || c == '=' || c == '\\';
}

bool IsLineBreak(char c)
{
    return c == 0x0D || c == 0x0A || c == 0x0C;
}

// True for an escape sequence that designates a G1 set (ESC - x, ESC ) x, ESC $ ) x).
bool DesignatesG1(const std::string& escape)
{
    if (escape.size() < 3)
        return false;
    if (escape[1] == '-' || escape[1] == ')')
        return true;
    return escape[1] == '$' && escape.size() == 4 && escape[2] == ')';
}

// The two-byte seven-bit sets, whose bytes come in pairs.
bool IsTwoByteG0(const CharsetCodeElement& element)
{
    return element.table == "ISO_IR 87" || element.table == "ISO_IR 159";
}

// The designations in force at the start of every value of a list whose first definition is
// `initial`.
struct Designations {
    CharsetCodeElement g0;
    CharsetCodeElement g1; // empty: none

    explicit Designations(const CharsetDefinition& initial)
    {
        if (!initial.g0Element.IsEmpty()) {
            g0 = initial.g0Element;
            g1 = initial.element;
        } else if (DesignatesG1(initial.element.escape)) {
            g0 = CharsetCodeElement("ISO_IR 6", "\x1b(B");
            g1 = initial.element;
        } else {
            g0 = initial.element;
        }
    }

    void Designate(const CharsetCodeElement& element) { (DesignatesG1(element.escape) ? g1 : g0) = element; }
};

// The length of the character that starts at `i` in a set without code extensions, so that
// a delimiter byte inside a two-byte character does not cut it.
size_t CharacterLength(const std::string& table, const std::string& value, size_t i)
{
    const auto c = static_cast<unsigned char>(value[i]);
    const size_t left = value.size() - i;
    if (table == "ISO_IR 13") {
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && left >= 2)
            return 2;
    } else if (table == "GB18030") {
        if (c >= 0x81 && c <= 0xFE && left >= 2) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            return (next >= 0x30 && next <= 0x39 && left >= 4) ? 4 : 2;
        }
    }
    return 1;
}

void SplitPlain(const std::string& value, const std::string& table, std::vector<CharsetSegment>& segments)
{
    std::string pending;
    for (size_t i = 0; i < value.size();) {
        const size_t length = CharacterLength(table, value, i);
        if (length == 1 && IsDelimiter(value[i])) {
            segments.push_back({pending, table, std::string(1, value[i])});
            pending.clear();
        } else {
            pending.append(value, i, length);
        }
        i += length;
    }
    if (!pending.empty())
        segments.push_back({pending, table, ""});
}

void SplitCodeExtensions(const std::string& value, const CharsetDefinitionList& list,
                         std::vector<CharsetSegment>& segments)
{
    Designations state(list.GetDefinitions().front());
    std::string pending;
    bool pendingHigh = false;
    auto flush = [&](const std::string& separator) {
        const std::string& table = (pendingHigh && !state.g1.IsEmpty()) ? state.g1.table : state.g0.table;
        segments.push_back({pending, table, separator});
        pending.clear();
        pendingHigh = false;
    };

    const size_t n = value.size();
    for (size_t i = 0; i < n;) {
        const char b = value[i];
        if (b == kEsc) {
            if (n - i < 3)
                throw std::runtime_error(kEscapeAtEnd);
            CharsetCodeElement element;
            bool multiByte = false;
            size_t length = 3;
            bool found = list.FindDefinition(value.substr(i, 3), element, multiByte);
            if (!found && i + 3 < n) {
                found = list.FindDefinition(value.substr(i, 4), element, multiByte);
                length = 4;
            }
            if (!found)
                throw std::runtime_error(kInvalidEscape);
            if (!pending.empty())
                flush("");
            state.Designate(element);
            i += length;
            continue;
        }
        const auto c = static_cast<unsigned char>(b);
        const bool twoByteG0 = IsTwoByteG0(state.g0);
        if (c >= 0x80 && !state.g1.IsEmpty()) {
            // A byte of the G1 set.
            if (!pending.empty() && !pendingHigh && twoByteG0)
                flush("");
            pending.push_back(b);
            pendingHigh = true;
            if (i + 1 == n || IsLineBreak(value[i + 1]))
                flush("");
            ++i;
            continue;
        }
        if (twoByteG0) {
            if (pendingHigh)
                flush("");
            const auto next = i + 1 < n ? static_cast<unsigned char>(value[i + 1]) : 0;
            if (c >= 0x21 && c <= 0x7E && next >= 0x21 && next <= 0x7E) {
                pending.append(value, i, 2);
                i += 2;
                continue;
            }
            // A byte alone in a two-byte set: a delimiter, a control or a stray byte.
            if (IsDelimiter(b)) {
                flush(std::string(1, b));
            } else {
                if (!pending.empty())
                    flush("");
                segments.push_back({std::string(1, b), state.g0.table, ""});
            }
            ++i;
            continue;
        }
        if (IsDelimiter(b)) {
            flush(std::string(1, b));
            ++i;
            continue;
        }
        pending.push_back(b);
        if (c >= 0x80)
            pendingHigh = true;
        if (i + 1 == n || IsLineBreak(value[i + 1]))
            flush("");
        ++i;
    }
    if (!pending.empty())
        flush("");
}

// The definition in the list that holds the element, for its G0 partner.
CharsetCodeElement PartnerG0(const CharsetDefinitionList& list, const CharsetCodeElement& element)
{
    for (const auto& d : list.GetDefinitions())
        if (d.element == element && !d.g0Element.IsEmpty() && !d.g0Element.escape.empty())
            return d.g0Element;
    return CharsetCodeElement("ISO_IR 6", "\x1b(B");
}

// The escape that designates the table, from any definition of the list.
std::optional<std::string> EscapeInList(const CharsetDefinitionList& list, const std::string& table)
{
    for (const auto& d : list.GetDefinitions()) {
        const auto escape = d.FindEscape(table);
        if (escape && !escape->empty())
            return escape;
    }
    return std::nullopt;
}

// The unit at p: one UTF-16 unit, a surrogate pair, plus one following combining mark.
size_t UnitLength(const std::u16string& text, size_t p)
{
    size_t length = 1;
    if (text[p] >= 0xD800 && text[p] <= 0xDFFF && p + 1 < text.size())
        length = 2;
    if (p + length < text.size() && text[p + length] >= 0x0300 && text[p + length] <= 0x036F)
        ++length;
    return length;
}

} // namespace

void DcmUnicodeItem::AddMissingCharsets(const std::string& value, CharsetDefinitionList& list)
{
    size_t p = 0;
    for (;;) {
        const size_t i = value.find(kEsc, p);
        if (i == std::string::npos || value.size() - i < 3)
            return;
        CharsetCodeElement element;
        bool multiByte = false;
        CharsetDefinition definition;
        bool asElement = false;
        const std::string three = value.substr(i, 3);
        if (list.FindDefinition(three, element, multiByte)) {
            p = i + 3;
            continue;
        }
        if (LookupEscapeDefinition(three, definition, asElement)) {
            (void)list.Add(definition, true);
            p = i + 3;
            continue;
        }
        bool known = false;
        if (i + 4 <= value.size()) {
            const std::string four = value.substr(i, 4);
            known = list.FindDefinition(four, element, multiByte);
            if (!known && LookupEscapeDefinition(four, definition, asElement)) {
                (void)list.Add(definition, true);
                known = true;
            }
        }
        p = i + (known ? 4 : 3);
    }
}

void DcmUnicodeItem::SplitAtEscapes(const std::string& value, const CharsetDefinitionList& list,
                                    std::vector<CharsetSegment>& segments)
{
    if (value.empty() || list.GetDefinitions().empty())
        return;
    if (!list.IsCodeExtension())
        SplitPlain(value, list.GetDefinitions().front().element.table, segments);
    else
        SplitCodeExtensions(value, list, segments);
}

std::u16string DcmUnicodeItem::ToUnicode(DcmItem& item, const std::string& value, CharsetDefinitionList* list)
{
    try {
        std::unique_ptr<CharsetDefinitionList> own;
        if (list == nullptr) {
            own = std::make_unique<CharsetDefinitionList>(&item);
            list = own.get();
        }
        if (AddMissingCharsetsFlag.get())
            AddMissingCharsets(value, *list);
        std::vector<CharsetSegment> segments;
        SplitAtEscapes(value, *list, segments);
        std::u16string text;
        for (const auto& segment : segments) {
            CCharsetConversion conversion;
            conversion.SelectTable(segment.table);
            text += conversion.ToUnicode(segment.text);
            if (!segment.separator.empty())
                text += conversion.ToUnicode(segment.separator);
        }
        return text;
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::runtime_error("unknown exception");
    }
}

std::string DcmUnicodeItem::FromUnicode(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list)
{
    EncodeContext context;
    return FromUnicodeIn(item, text, list, context);
}

std::string DcmUnicodeItem::FromUnicodeIn(DcmItem& item, const std::u16string& text, CharsetDefinitionList* list,
                                          EncodeContext& context)
{
    std::unique_ptr<CharsetDefinitionList> own;
    if (list == nullptr) {
        own = std::make_unique<CharsetDefinitionList>(&item);
        list = own.get();
    }
    for (;;) {
        bool startAgain = false;
        std::string out = EncodeValue(item, text, *list, context, startAgain);
        if (!startAgain)
            return out;
    }
}

std::string DcmUnicodeItem::EncodeValue(DcmItem& item, const std::u16string& text, CharsetDefinitionList& list,
                                        EncodeContext& context, bool& startAgain)
{
    const size_t n = text.size();
    const CharsetDefinition initial = list.GetDefinitions().front();
    const Designations start(initial);
    Designations state = start;
    CharsetCodeElement current = initial.element;
    CCharsetConversion conversion;
    conversion.SelectTable(current.table);
    std::string out;

    // Appends the bytes of a run encoded with `element`, after the escape sequences that
    // designate it (and, for seven-bit bytes of a G1 set, a G0 set that reads them right).
    auto emit = [&](const CharsetCodeElement& element, const std::string& bytes) {
        if (!element.escape.empty()) {
            if (!DesignatesG1(element.escape)) {
                if (state.g0.table != element.table) {
                    out += element.escape;
                    state.g0 = element;
                }
            } else {
                if (state.g1.table != element.table) {
                    out += element.escape;
                    state.g1 = element;
                }
                bool sevenBit = false;
                for (char c : bytes)
                    sevenBit = sevenBit || static_cast<unsigned char>(c) < 0x80;
                if (sevenBit && IsTwoByteG0(state.g0)) {
                    const CharsetCodeElement partner = PartnerG0(list, element);
                    out += partner.escape;
                    state.g0 = partner;
                }
            }
        }
        out += bytes;
    };

    size_t r = 0, p = 0;
    for (;;) {
        // Extend the run while the current table encodes the next unit.
        while (p < n) {
            const size_t length = UnitLength(text, p);
            if (conversion.FromUnicode(text.substr(p, length)).empty())
                break;
            p += length;
        }
        if (r < p) {
            std::string bytes = conversion.FromUnicode(text.substr(r, p - r));
            if (bytes.empty()) // the run as a whole did not convert: unit by unit
                for (size_t q = r; q < p; q += UnitLength(text, q))
                    bytes += conversion.FromUnicode(text.substr(q, UnitLength(text, q)));
            emit(current, bytes);
            r = p;
        }
        if (p >= n)
            break;

        const std::u16string unit = text.substr(p, UnitLength(text, p));
        // Another set of the list that holds the unit.
        bool switched = false;
        for (const auto& d : list.GetDefinitions()) {
            for (const CharsetCodeElement* element : {&d.element, &d.g0Element}) {
                if (element->IsEmpty())
                    continue;
                conversion.SelectTable(element->table);
                if (!conversion.FromUnicode(unit).empty()) {
                    current = *element;
                    switched = true;
                    break;
                }
            }
            if (switched)
                break;
        }
        if (switched)
            continue;

        // A set the list does not hold yet.
        CharsetCodeElement found;
        if (!FindCharsetForText(unit, found))
            throw std::runtime_error(kNoCharset);
        CharsetDefinition definition;
        bool added = false;
        if (LookupDefinedTerm(found.table, definition)) {
            CharsetDefinition extended;
            if (list.Add(definition, false).good()) {
                added = true;
                current = found;
            } else if (ToCodeExtensionDefinition(found.table, extended) && list.Add(extended, false).good()) {
                added = true;
                current = CharsetCodeElement(found.table.c_str(), extended.FindEscape(found.table)->c_str());
            }
        }
        if (added) {
            conversion.SelectTable(current.table);
            if (context.touchItem && item.putAndInsertString(DCM_SpecificCharacterSet, list.GetValue(), OFTrue).bad())
                throw std::runtime_error(kCannotUpdate);
            continue;
        }

        // No form of it fits the list: the item goes to UTF-8 and the value starts again.
        (void)list.Add(CharsetDefinition::Utf8(), true);
        if (!context.touchItem) {
            context.needsUtf8 = true;
            return {};
        }
        if (ConvertToCharset(item, CharsetDefinition::Utf8()).bad())
            throw std::runtime_error(kCannotUpdate);
        startAgain = true;
        return {};
    }

    // The initial G0 set is in force again at the end of the value.
    if (state.g0.table != start.g0.table) {
        std::optional<std::string> escape = start.g0.escape;
        if (escape->empty())
            escape = EscapeInList(list, start.g0.table);
        if (escape)
            out += *escape;
    }
    return out;
}
