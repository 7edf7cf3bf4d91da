#include "configurator/core/dialogs/DcmListCtrlLogic.h"

#include <string_view>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dctag.h>
#include <tinyxml.h>

#include "configurator/core/dialogs/DatasetToXml.h"
#include "platform/WideText.h"
#include "Dicom/core/DcmUtils.h"

namespace Telvane {

namespace {

// The tag of an "element" or "sequence" node; (ffff,ffff) when the attribute is missing or
// cannot be read.
DcmTagKey NodeTag(const TiXmlElement& node)
{
    const char* text = node.Attribute("tag");
    if (text == nullptr)
        return Dicom::kNoTagKey;
    try {
        return Dicom::tagKeyFromString(text);
    } catch (const std::exception&) {
        return Dicom::kNoTagKey;
    }
}

bool IsValidUtf8(std::string_view text)
{
    char32_t codePoint = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceAt(text, i, codePoint);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// The writer puts values out as they are stored, in the dataset's character set, and the XML
// reader takes a byte that leads a UTF-8 sequence together with the bytes after it, markup
// included. So every byte that is not part of a valid sequence becomes an encoded surrogate
// (ED A0 80): three bytes that the reader keeps together and that are never valid UTF-8, so
// the structure survives and the value reads as not valid.
std::string MarkInvalidUtf8(const std::string& xml)
{
    std::string out;
    out.reserve(xml.size());
    char32_t codePoint = 0;
    for (size_t i = 0; i < xml.size();) {
        const size_t length = Utf8SequenceAt(xml, i, codePoint);
        if (length == 0) {
            out += "\xED\xA0\x80";
            ++i;
        } else {
            out.append(xml, i, length);
            i += length;
        }
    }
    return out;
}

// The node's text when it is valid UTF-8, else empty.
std::string NodeValue(const TiXmlElement& node)
{
    const char* text = node.GetText();
    if (text == nullptr || !IsValidUtf8(text))
        return {};
    return text;
}

// Whether the dictionary's VR of the tag carries no value of its own.
bool HasNoValue(DcmEVR vr)
{
    switch (vr) {
    case EVR_SQ:
    case EVR_item:
    case EVR_na:
    case EVR_pixelSQ:
    case EVR_pixelItem: return true;
    default: return false;
    }
}

} // namespace

void DcmListModel::ShowDataset(DcmItem* dataset)
{
    ShowXml(DatasetToXml(dataset));
}

void DcmListModel::CompareDataset(DcmItem* dataset)
{
    CompareXml(DatasetToXml(dataset));
}

void DcmListModel::ShowXml(const std::string& xml)
{
    rows_.clear();
    Walk(xml, Mode::Insert);
}

void DcmListModel::CompareXml(const std::string& xml)
{
    for (DcmListRow& row : rows_)
        row.colour = RowColour::Grey;
    Walk(xml, Mode::Update);
}

void DcmListModel::Walk(const std::string& xml, Mode mode)
{
    searchStart_ = 0;
    TiXmlDocument document;
    document.Parse(MarkInvalidUtf8(xml).c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.FirstChildElement();
    if (root != nullptr)
        WalkChildren(*root, 0, "/", mode);
}

void DcmListModel::WalkChildren(const TiXmlElement& parent, std::uint64_t depth, const std::string& parentPath,
                                Mode mode)
{
    unsigned long position = 0;
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        if (name == "element" || name == "sequence") {
            const DcmTagKey key = NodeTag(*child);
            if (key == Dicom::kNoTagKey)
                continue;
            const unsigned long number = (static_cast<unsigned long>(key.getGroup()) << 16) | key.getElement();
            const std::string path = parentPath + std::to_string(number) + "/";
            Visit(key, depth, path, NodeValue(*child), mode);
            WalkChildren(*child, depth + 1, path, mode);
        } else if (name == "item") {
            const std::string path = parentPath + std::to_string(position) + "/";
            ++position;
            Visit(DCM_Item, depth, path, {}, mode);
            WalkChildren(*child, depth + 1, path, mode);
        }
    }
}

void DcmListModel::Visit(const DcmTagKey& key, std::uint64_t depth, std::string path, std::string value, Mode mode)
{
    DcmTag tag(key);
    if (mode == Mode::Update) {
        const size_t found = FindRow(path);
        if (found < rows_.size()) {
            DcmListRow& row = rows_[found];
            row.colour = RowColour::Black;
            if (!HasNoValue(tag.getEVR())) {
                if (value != row.value)
                    row.colour = RowColour::Red;
                row.shownValue = std::move(value);
            }
            return;
        }
    }

    DcmListRow row;
    row.depth = depth;
    row.path = std::move(path);
    row.tagkey = key;
    row.value = value;
    row.tagText = std::string(2 * depth, ' ') + Dicom::tagKeyLogText(key);
    row.vr = tag.getVRName();
    row.shownValue = std::move(value);
    row.name = tag.getTagName();
    if (mode == Mode::Insert) {
        rows_.push_back(std::move(row));
    } else {
        row.colour = RowColour::Red;
        const size_t at = InsertPosition(row.depth, row.path);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
        searchStart_ = at + 1;
    }
}

size_t DcmListModel::FindRow(const std::string& path)
{
    // Paths are unique among the rows; the search starts after the last match and wraps.
    const size_t count = rows_.size();
    for (size_t step = 0; step < count; ++step) {
        const size_t index = (searchStart_ + step) % count;
        if (rows_[index].path == path) {
            searchStart_ = index + 1;
            return index;
        }
    }
    return count;
}

size_t DcmListModel::InsertPosition(std::uint64_t depth, const std::string& path) const
{
    for (size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].depth <= depth && rows_[index].path.compare(path) >= 0)
            return index;
    }
    return rows_.size();
}

} // namespace Telvane
