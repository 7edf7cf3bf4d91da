#pragma once
// The rows of the attribute rule test's dataset list: a dataset shown element by element as an
// indented list, and a second dataset compared with those rows.
//
// Rows come from the toolkit's XML rendering (DatasetToXml). Each row has a path, its key: "/",
// then per level the tag of an element or sequence as the decimal number group * 65536 + element
// or the position (from 0) of an item in its sequence, each followed by "/". (0010,0010) at the
// top is "/1048592/"; the first item of a top-level sequence is the sequence's path + "0/".

#include <cstdint>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctagkey.h>

class DcmItem;
class TiXmlElement;

namespace Telvane {

// Text colour of a row (always on white): black 0,0,0; grey 128,128,128 (not reached by the
// last comparison); red 255,0,0 (changed or added by it).
enum class RowColour { Black, Grey, Red };

struct DcmListRow {
    std::uint64_t depth = 0; // 0 for the dataset's elements, +1 per sequence item and inside one
    std::string path;        // the row's key (see above)
    DcmTagKey tagkey;        // (fffe,e000) for an item
    std::string value;       // the value when the row was inserted; never updated

    // The cells: tag "(gggg,eeee)" after two blanks per depth, the dictionary's VR ("??" when
    // it does not know the tag, "na" for items), the value shown, the dictionary's name.
    std::string tagText;
    std::string vr;
    std::string shownValue;
    std::string name;
    RowColour colour = RowColour::Black;
};

class DcmListModel {
public:
    // Replaces all rows by the dataset's elements in dataset order, all black.
    void ShowDataset(DcmItem* dataset);
    // Marks the differences between the rows and the dataset: every row turns grey, then every
    // row the dataset reaches turns black, and red when its value differs from the recorded one
    // (the Value cell then shows the new value); sequences and items have no value. A node
    // without a row is inserted red before the first row whose depth is not greater and whose
    // path is not smaller (compared as text), or at the end.
    void CompareDataset(DcmItem* dataset);

    // The same from an XML rendering (text that does not parse gives no nodes).
    void ShowXml(const std::string& xml);
    void CompareXml(const std::string& xml);

    void Clear() { rows_.clear(); }
    const std::vector<DcmListRow>& Rows() const { return rows_; }

private:
    enum class Mode { Insert, Update };
    void Walk(const std::string& xml, Mode mode);
    void WalkChildren(const TiXmlElement& parent, std::uint64_t depth, const std::string& parentPath, Mode mode);
    void Visit(const DcmTagKey& key, std::uint64_t depth, std::string path, std::string value, Mode mode);
    size_t FindRow(const std::string& path);
    size_t InsertPosition(std::uint64_t depth, const std::string& path) const;

    std::vector<DcmListRow> rows_;
    size_t searchStart_ = 0; // where the last lookup matched: the walk mostly visits rows in order
};

} // namespace Telvane
