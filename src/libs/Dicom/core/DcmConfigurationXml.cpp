#include "Dicom/core/DcmConfigurationXml.h"

#include "common/RouterLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ConfigXml {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of a text that is wholly one decimal number (an optional sign, digits, blanks only
// around them); a number beyond the range of int gives INT_MIN or INT_MAX. False for anything
// else.
bool WholeNumber(const char* text, int& value)
{
    const char* begin = text;
    while (IsBlank(*begin))
        ++begin;
    const char* p = begin;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* end = p;
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return false;
    errno = 0;
    char* stop = nullptr;
    const long number = std::strtol(begin, &stop, 10);
    if (stop != end)
        return false;
    value = number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : static_cast<int>(number);
    return true;
}

} // namespace

int ReadInt(const TiXmlNode* node, const char* name, int current, int min, int max)
{
    const char* text = XMLParser::getAttribute(node, name);
    if (text == nullptr)
        return current;
    int value = 0;
    const bool number = WholeNumber(text, value);
    // The value in range; or the value the member holds already, which is how the writer
    // writes a setting left at its out-of-range default (-1 for "none"): nothing changes.
    if (number && ((value >= min && value <= max) || value == current))
        return value;
    const char* element = node != nullptr && node->Value() != nullptr ? node->Value() : "";
    if (number)
        OFLOG_WARN(RouterLogger(), "Config: " << element << "/" << name << " \"" << text << "\" is outside " << min
                                              << ".." << max << " (value used: " << current << ")");
    else
        OFLOG_WARN(RouterLogger(), "Config: " << element << "/" << name << " \"" << text
                                              << "\" is not a whole number (value used: " << current << ")");
    return current;
}

TiXmlElement* ChildElement(TiXmlNode* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

std::vector<TiXmlElement*> Elements(TiXmlNode* parent)
{
    std::vector<TiXmlElement*> elements;
    if (parent != nullptr)
        for (TiXmlElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
            elements.push_back(e);
    return elements;
}

void Attributes::Int(const char* name, int& member, int min, int max) const
{
    member = ReadInt(node_, name, member, min, max);
}

void Attributes::UInt16(const char* name, uint16_t& member, int min, int max) const
{
    member = static_cast<uint16_t>(ReadInt(node_, name, member, min, max));
}

void Attributes::Bool(const char* name, bool& member) const
{
    member = XMLParser::toBool(Raw(name), member);
}

void Attributes::Text(const char* name, std::string& member) const
{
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
