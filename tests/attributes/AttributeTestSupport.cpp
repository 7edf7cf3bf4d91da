/*
 * Implements the test helpers that read element values, sequence items and item counts from a
 * DCMTK item, and that move attribute rules to and from TinyXML text. Lookups return markers
 * ("<missing>", null, -1) instead of failing, so tests can compare them directly.
 */
#include "AttributeTestSupport.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

namespace AttrTest {

std::string Value(DcmItem* item, const DcmTagKey& key)
{
    if (item == nullptr)
        return "<null item>";
    DcmElement* element = nullptr;
    if (item->findAndGetElement(key, element).bad())
        return "<missing>";
    OFString text;
    element->getOFStringArray(text);
    return text.c_str();
}

DcmItem* ItemOf(DcmItem& item, const DcmTagKey& key, unsigned long index)
{
    DcmItem* out = nullptr;
    if (item.findAndGetSequenceItem(key, out, static_cast<int>(index)).bad())
        return nullptr;
    return out;
}

long ItemCount(DcmItem& item, const DcmTagKey& key)
{
    DcmSequenceOfItems* sequence = nullptr;
    if (item.findAndGetSequence(key, sequence).bad() || sequence == nullptr)
        return -1;
    return static_cast<long>(sequence->card());
}

void LoadRules(Dicom::DcmAttributes& rules, const std::string& attributesXml)
{
    TiXmlDocument document;
    document.Parse(attributesXml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // ASSERT_FALSE leaves only this helper on a parse error, so loadRules is skipped and the rules
    // stay as they were.
    ASSERT_FALSE(document.Error()) << document.ErrorDesc() << "\n" << attributesXml;
    rules.loadRules(document.RootElement(), {});
}

std::string SaveRules(const Dicom::DcmAttributes& rules)
{
    TiXmlDocument document;
    TiXmlNode* section = document.InsertEndChild(TiXmlElement("attributes"));
    EXPECT_TRUE(rules.saveRules(section));
    TiXmlPrinter printer;
    // Stream printing omits indentation and line breaks, so the returned text is one line.
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.CStr();
}

} // namespace AttrTest
