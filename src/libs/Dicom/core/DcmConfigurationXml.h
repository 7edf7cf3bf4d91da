#pragma once
// Small helpers for the elements of router.xml, shared by the configuration's reader and writer and
// by the load and save operations of the attribute rules (internal to the DICOM library).

#include <cstdint>
#include <string>
#include <vector>

#include "common/XMLParser.h"

namespace ConfigXml {

// The first child ELEMENT of `parent` with this name (comments and text are never sections).
TiXmlElement* ChildElement(TiXmlNode* parent, const char* name);

// The element children of `parent` in document order; comments, text and other node kinds
// are skipped.
std::vector<TiXmlElement*> Elements(TiXmlNode* parent);

// A whole decimal number attribute of `node` (blanks around the digits allowed): its value when
// it lies in min..max. Absent: `current`, silently. Present but not wholly a number (empty
// text, "14x04", "0x68", "abc") or outside min..max (unless it equals `current`, as a default
// of -1 written back does): `current`, with a WARN that names the
// element, the attribute, the text and the value used:
//   Config: dicom/insecureport "14x04" is not a whole number (value used: 104)
//   Config: dicom/insecureport "99999" is outside 0..65535 (value used: 104)
int ReadInt(const TiXmlNode* node, const char* name, int current, int min, int max);

// Reads attributes of one element into members. Absent numbers and booleans keep the member's
// current value, as does an absent text attribute; an unusable number keeps it with a WARN
// (ReadInt); an unusable boolean keeps it silently.
class Attributes {
public:
    explicit Attributes(const TiXmlNode* node) : node_(node) {}
    const char* Raw(const char* name) const { return XMLParser::getAttribute(node_, name); }
    bool Has(const char* name) const { return Raw(name) != nullptr; }
    void Int(const char* name, int& member, int min, int max) const;
    void UInt16(const char* name, uint16_t& member, int min, int max) const;
    void Bool(const char* name, bool& member) const;
    void Text(const char* name, std::string& member) const;

private:
    const TiXmlNode* node_;
};

// Writes attributes onto one element in call order.
class Writer {
public:
    explicit Writer(TiXmlNode* node) : node_(node) {}
    void Int(const char* name, int value) const;
    void Bool(const char* name, bool value) const;
    void Text(const char* name, const std::string& value) const;

private:
    TiXmlNode* node_;
};

} // namespace ConfigXml
