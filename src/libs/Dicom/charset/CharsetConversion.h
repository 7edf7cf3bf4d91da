#pragma once
// The lowest layer of the Specific Character Set support: one piece of text in one character
// set (named by its table name, "ISO_IR 100", "ISO_IR 87", "GB18030" ...) to UTF-16 and back.
// Which table applies to which bytes (escape sequences, (0008,0005)) is decided by the layers
// above (CharsetDefinition, DcmUnicodeItem).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The character-set layer's exception. Nothing throws this class itself.
class CCharsetConversionException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown for a table name that is not in the code-page table and for bytes that cannot be
// decoded.
class CCharsetConversionExceptionNoTable : public CCharsetConversionException {
public:
    using CCharsetConversionException::CCharsetConversionException;
};

// One row of the code-page table: table name, code page (0: none, the system's own table),
// lenient (1: converted without the checks for lost characters).
struct CodePageTableRow {
    const char* name;
    int32_t codePage;
    int32_t lenient;
};

// The code-page table in search order, ended by a row with a null name.
extern const CodePageTableRow CodePageTable[];

// The JIS X 0208 character of a 16-bit JIS code (first byte in the high half); 0 for none.
uint16_t JisToUnicode(uint16_t code);

// True when the table encodes the whole text (see CCharsetConversion::FromUnicode).
// Throws CCharsetConversionExceptionNoTable for a name that is not in the code-page table.
bool CanEncode(const std::string& table, const std::u16string& text);

// Converter for one selected table. Used on the stack by one thread, for one or a few
// conversions: construct, SelectTable, then any number of ToUnicode / FromUnicode calls.
class CCharsetConversion {
public:
    CCharsetConversion() = default;
    ~CCharsetConversion();

    // Selects the table of that name (compared exactly: case and blanks count). An unknown
    // name resets the object, reports to the debug channel and throws
    // CCharsetConversionExceptionNoTable "The requested ISO table doesn't exist".
    void SelectTable(const std::string& table);

    // The bytes decoded with the selected table. Throws CCharsetConversionExceptionNoTable
    // ("Cannot convert to Unicode (...)") for bytes a strict table rejects; nothing partial is
    // returned. "ISO_IR 87" and "ISO_IR 159" read two bytes per character and never fail.
    std::u16string ToUnicode(const std::string& bytes) const;

    // The text encoded with the selected table; empty when the text is empty, when a character
    // has no code in the table, or when the conversion fails. Never throws.
    std::string FromUnicode(const std::u16string& text) const;

    // No table selected.
    void Reset();

    // Writes "<message> (<code>: <system text>)\n" into the buffer, cut to its size.
    static void FormatError(char* buffer, size_t bufferSize, const char* message, int systemErrorCode);

    const std::string& GetTable() const { return table_; }
    int32_t GetCodePage() const { return codePage_; }
    bool IsLenient() const { return lenient_; }

private:
    std::string table_;
    int32_t codePage_ = 0;
    bool lenient_ = false;
};
