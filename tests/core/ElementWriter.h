#pragma once
// Element headers and values written by hand, byte by byte, in explicit VR little or big endian
// or in implicit VR little endian: shapes the toolkit's writer would never write (a delimiter out
// of place, a length that lies, a structure cut short) for the tests of the received-dataset
// parser.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CoreTest {

struct ElementWriter {
    E_TransferSyntax xfer;
    std::vector<uint8_t> bytes;

    bool Big() const { return xfer == EXS_BigEndianExplicit; }
    bool Implicit() const { return xfer == EXS_LittleEndianImplicit; }
    void U16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(Big() ? v >> 8 : v));
        bytes.push_back(static_cast<uint8_t>(Big() ? v : v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(Big() ? v >> 16 : v));
        U16(static_cast<uint16_t>(Big() ? v : v >> 16));
    }
    // A tag and its VR (explicit syntaxes) and length; OB, SQ and UN take the long form.
    ElementWriter& Header(uint16_t group, uint16_t element, const char* vr, uint32_t length)
    {
        U16(group);
        U16(element);
        const std::string name = vr;
        if (Implicit()) {
            U32(length);
        } else if (name == "OB" || name == "SQ" || name == "UN") {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1]), 0, 0});
            U32(length);
        } else {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1])});
            U16(static_cast<uint16_t>(length));
        }
        return *this;
    }
    // Bytes as they are, after a header (which may claim another length).
    ElementWriter& Value(const std::string& value)
    {
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // A header with the value's own length, and the value.
    ElementWriter& Element(uint16_t group, uint16_t element, const char* vr, const std::string& value)
    {
        return Header(group, element, vr, static_cast<uint32_t>(value.size())).Value(value);
    }
    // An item or delimitation tag (FFFE,element) with its length.
    ElementWriter& Delimiter(uint16_t element, uint32_t length = 0)
    {
        U16(0xFFFE);
        U16(element);
        U32(length);
        return *this;
    }
    // The SOP Class UID of a Secondary Capture image and the given SOP Instance UID (31
    // characters give 26 + 8 and 32 + 8 bytes).
    ElementWriter& Uids(const std::string& sopInstanceUid)
    {
        return Element(0x0008, 0x0016, "UI", std::string(UID_SecondaryCaptureImageStorage) + '\0')
            .Element(0x0008, 0x0018, "UI", sopInstanceUid + '\0');
    }
};

} // namespace CoreTest
