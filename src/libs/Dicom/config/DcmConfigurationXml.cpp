/*
 * Reads and writes attributes of one XML element, and finds child elements, through XMLParser. The
 * Attributes readers pass the member's current value to XMLParser as the default, so each read is
 * written back into the same member. The Writer setters turn every value into text before setting
 * it.
 */
#include "config/DcmConfigurationXml.h"

namespace ConfigXml {

TiXmlElement* ChildElement(TiXmlNode* parent, const char* name)
{
    // A null parent yields null, so lookups can be chained through absent sections without checks
    // in between.
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

std::vector<TiXmlElement*> Elements(TiXmlNode* parent)
{
    std::vector<TiXmlElement*> elements;
    // A null parent yields an empty vector.
    if (parent != nullptr)
        for (TiXmlElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
            elements.push_back(e);
    return elements;
}

void Attributes::Int(const char* name, int& member, int min, int max) const
{
    member = XMLParser::toInt(Raw(name), member, min, max);
}

void Attributes::UInt16(const char* name, uint16_t& member, int min, int max) const
{
    // The member, widened to int, is the default; the result is narrowed back to 16 bits with a
    // cast.
    member = static_cast<uint16_t>(XMLParser::toInt(Raw(name), member, min, max));
}

void Attributes::Bool(const char* name, bool& member) const
{
    member = XMLParser::toBool(Raw(name), member);
}

void Attributes::Text(const char* name, std::string& member) const
{
    // An absent attribute leaves the member as it is; any non-null text, empty included,
    // overwrites it.
    if (const char* text = Raw(name))
        member = text;
}

void Writer::Int(const char* name, int value) const
{
    XMLParser::setAttribute(node_, name, std::to_string(value).c_str());
}

void Writer::Bool(const char* name, bool value) const
{
    XMLParser::setAttribute(node_, name, XMLParser::boolToString(value).c_str());
}

void Writer::Text(const char* name, const std::string& value) const
{
    XMLParser::setAttribute(node_, name, value.c_str());
}

} // namespace ConfigXml
