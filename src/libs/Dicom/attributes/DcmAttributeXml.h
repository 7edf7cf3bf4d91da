#pragma once
// Attribute read and write helpers shared by the load and save operations of the attribute
// actions and conditions (internal to the DICOM library). An absent text attribute keeps the
// member's value.

#include "Dicom/core/DcmConfigurationXml.h"
#include "Dicom/core/DcmUtils.h"
#include "common/NumberText.h"
#include "common/XMLParser.h"

#include <cstdint>
#include <string>

namespace Dicom::Xml {

inline void ReadText(TiXmlNode* node, const char* name, std::string& member)
{
    if (const char* text = XMLParser::getAttribute(node, name))
        member = text;
}

// Tag text as router.xml holds it; throws std::invalid_argument "invalid stoi argument" for
// eight characters that do not begin with hexadecimal digits.
inline void ReadTagKey(TiXmlNode* node, const char* name, DcmTagKey& member)
{
    if (const char* text = XMLParser::getAttribute(node, name))
        member = tagKeyFromString(text);
}

// Unsigned 64-bit decimal by stoull's rules; throws "invalid stoull argument" / "stoull
// argument out of range".
inline void ReadUInt64(TiXmlNode* node, const char* name, uint64_t& member)
{
    if (const char* text = XMLParser::getAttribute(node, name))
        member = ParseUInt64(text);
}

// A whole decimal number in min..max; absent keeps `current`, anything else keeps it with a WARN
// (ConfigXml::ReadInt).
inline int ReadInt(TiXmlNode* node, const char* name, int current, int min, int max)
{
    return ConfigXml::ReadInt(node, name, current, min, max);
}

inline void ReadBool(TiXmlNode* node, const char* name, bool& member)
{
    member = XMLParser::toBool(XMLParser::getAttribute(node, name), member);
}

inline void WriteText(TiXmlNode* node, const char* name, const std::string& value)
{
    XMLParser::setAttribute(node, name, value.c_str());
}

inline void WriteTagKey(TiXmlNode* node, const char* name, const DcmTagKey& key)
{
    XMLParser::setAttribute(node, name, tagKeyToString(key).c_str());
}

template <class Number>
inline void WriteNumber(TiXmlNode* node, const char* name, Number value)
{
    XMLParser::setAttribute(node, name, std::to_string(value).c_str());
}

inline void WriteBool(TiXmlNode* node, const char* name, bool value)
{
    XMLParser::setAttribute(node, name, XMLParser::boolToString(value).c_str());
}

} // namespace Dicom::Xml
