#pragma once
// Small helpers of the router.xml reader and writer (internal to the configuration).

#include <cstdint>
#include <string>
#include <vector>

#include "XMLParser.h"

namespace ConfigXml {

// The first child ELEMENT of `parent` with this name (comments and text are never sections).
TiXmlElement* ChildElement(TiXmlNode* parent, const char* name);

// The element children of `parent` in document order; comments, text and other node kinds
// are skipped.
std::vector<TiXmlElement*> Elements(TiXmlNode* parent);

// Reads attributes of one element into members. Absent, empty or unusable numbers and booleans
// keep the member's current value, as does an absent text attribute.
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
