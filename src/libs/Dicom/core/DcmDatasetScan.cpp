#include "Dicom/core/DcmDatasetScan.h"

#include <algorithm>
#include <cstdio>

#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcvr.h>

namespace Dicom {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr uint32_t kPixelData = 0x7FE00010;

enum class VrForm { Unknown, Short, Long };

constexpr uint16_t Code(const char* vr)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(vr[0]) << 8 | static_cast<unsigned char>(vr[1]));
}

// The standard's VRs: a 16-bit length, or two reserved bytes and a 32-bit length.
VrForm FormOf(const char vr[2])
{
    switch (Code(vr)) {
    case Code("OB"):
    case Code("OD"):
    case Code("OF"):
    case Code("OL"):
    case Code("OV"):
    case Code("OW"):
    case Code("SQ"):
    case Code("UC"):
    case Code("UN"):
    case Code("UR"):
    case Code("UT"):
    case Code("SV"):
    case Code("UV"): return VrForm::Long;
    case Code("AE"):
    case Code("AS"):
    case Code("AT"):
    case Code("CS"):
    case Code("DA"):
    case Code("DS"):
    case Code("DT"):
    case Code("FD"):
    case Code("FL"):
    case Code("IS"):
    case Code("LO"):
    case Code("LT"):
    case Code("PN"):
    case Code("SH"):
    case Code("SL"):
    case Code("SS"):
    case Code("ST"):
    case Code("TM"):
    case Code("UI"):
    case Code("UL"):
    case Code("US"): return VrForm::Short;
    default: return VrForm::Unknown;
    }
}

bool Is(const char vr[2], const char* name)
{
    return vr[0] == name[0] && vr[1] == name[1];
}

std::string TagText(uint32_t tag)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04x,%04x)", static_cast<unsigned>(tag >> 16),
                  static_cast<unsigned>(tag & 0xFFFF));
    return text;
}

// A private creator's value as the toolkit compares it: without leading and trailing blanks.
std::string CreatorText(const unsigned char* value, size_t length)
{
    std::string text(reinterpret_cast<const char*>(value), length);
    const size_t last = text.find_last_not_of(std::string(" \0", 2));
    text.erase(last == std::string::npos ? 0 : last + 1);
    const size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    return text;
}

} // namespace

bool DatasetScan::Reads(E_TransferSyntax transferSyntax)
{
    if (transferSyntax == EXS_Unknown)
        return false;
    const DcmXfer xfer(transferSyntax);
    if (xfer.getStreamCompression() != ESC_none)
        return false;
    // Implicit VR is little endian only.
    return xfer.isExplicitVR() || !xfer.isBigEndian();
}

DatasetScan::DatasetScan(E_TransferSyntax transferSyntax, int maxNesting) : maxNesting_(maxNesting)
{
    const DcmXfer xfer(transferSyntax);
    encapsulated_ = xfer.isEncapsulated();
    explicitSyntax_ = xfer.isExplicitVR();
    open_.push_back({Kind::Item, kUndefined, 0, !explicitSyntax_, xfer.isBigEndian(), 0, 0, false, 0, {}});
    if (!Reads(transferSyntax)) {
        problem_ = std::string("a transfer syntax it does not read (") + xfer.getXferName() + ")";
        result_ = Result::Stopped;
    }
}

bool DatasetScan::Vouches() const
{
    return result_ == Result::Complete && explicitSyntax_ && !doubtful_;
}

uint16_t DatasetScan::U16(const unsigned char* p, bool big) const
{
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t DatasetScan::U32(const unsigned char* p, bool big) const
{
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

DcmEVR DatasetScan::ImplicitVr(const Open& item, uint16_t group, uint16_t element) const
{
    const DcmTagKey key(group, element);
    // A private data element's VR depends on its private creator, as in the toolkit's read.
    if ((group & 1) != 0 && element >= 0x1000) {
        const auto creator = item.creators.find(uint32_t(group) << 8 | (element >> 8));
        if (creator != item.creators.end())
            return DcmTag(key, creator->second.c_str()).getEVR();
    }
    return DcmTag(key).getEVR();
}

DatasetScan::Result DatasetScan::StopAt(Result result, uint32_t tag, const std::string& why)
{
    problem_ = TagText(tag) + " at byte " + std::to_string(pos_) + ": " + why;
    return Stop(result);
}

DatasetScan::Result DatasetScan::Advance(const unsigned char* bytes, size_t size)
{
    while (result_ == Result::Scanning) {
        // Containers that end here are closed first (one that ends inside an element, the
        // toolkit refuses before this is reached).
        Open& innermost = open_.back();
        if (open_.size() > 1 && innermost.end != kUndefined && pos_ >= innermost.end) {
            if (innermost.kind == Kind::Sequence)
                --depth_;
            open_.pop_back();
            continue;
        }
        if (pos_ + 8 > size)
            return result_;
        const Open& in = open_.back();
        bool big = in.bigEndian;
        const unsigned char* header = bytes + pos_;
        const uint16_t group = U16(header, big);
        const uint16_t element = U16(header + 2, big);
        const uint32_t tag = uint32_t(group) << 16 | element;

        if (in.kind == Kind::Sequence || in.kind == Kind::Fragments) {
            const uint32_t length = U32(header + 4, big);
            // The toolkit takes a delimiter's length as it comes, and passes over it; it also
            // takes one that closes a sequence of defined length exactly at its end.
            if (tag == 0xFFFEE0DD && (in.end == kUndefined || pos_ + 8 == in.end)) {
                if (in.end != kUndefined)
                    doubtful_ = true;
                if (in.kind == Kind::Sequence)
                    --depth_;
                open_.pop_back();
                pos_ += 8;
                continue;
            }
            if (tag == 0xFFFEE0DD)
                return StopAt(Result::Stopped, tag,
                              "a sequence delimiter before the end of " + TagText(in.tag) + " of defined length");
            if (tag != 0xFFFEE000)
                return StopAt(Result::Stopped, tag, "in " + TagText(in.tag) + " where an item should begin");
            if (length == kUndefinedLength && in.kind == Kind::Fragments)
                return StopAt(Result::Stopped, tag, "a fragment of undefined length");
            const uint64_t end = length == kUndefinedLength ? kUndefined : pos_ + 8 + length;
            if (in.kind == Kind::Fragments) {
                valueTag_ = kPixelData;
                valueLength_ = length;
                pos_ = end;
            } else {
                // The toolkit holds an item to its own length only: one that runs past the end
                // of its sequence ends the sequence with it.
                open_.push_back({Kind::Item, end, pos_ + 8, in.implicitVr, big, in.tag, 0, false, 0, {}});
                pos_ += 8;
            }
            continue;
        }

        // In the dataset or an item: an element, or the end of an item of undefined length. Other
        // tags of group FFFE are elements like any other to the toolkit.
        if (tag == 0xFFFEE000 || tag == 0xFFFEE00D || tag == 0xFFFEE0DD) {
            // An item delimiter closes an item of undefined length, or one of defined length
            // exactly at its end (the toolkit takes that too).
            if (tag == 0xFFFEE00D && open_.size() > 1 && (in.end == kUndefined || pos_ + 8 == in.end)) {
                if (in.end != kUndefined)
                    doubtful_ = true;
                open_.pop_back();
                pos_ += 8;
                continue;
            }
            if (tag == 0xFFFEE000)
                return StopAt(Result::Stopped, tag, "an item outside a sequence");
            if (tag == 0xFFFEE0DD)
                return StopAt(Result::Stopped, tag, "a sequence delimiter outside a sequence");
            return StopAt(Result::Stopped, tag,
                          open_.size() > 1 ? "an item delimiter before the end of an item of defined length"
                                           : "an item delimiter outside any item");
        }
        uint64_t headerLength = 8;
        uint32_t length = 0;
        bool sequence = false;
        bool implicitInside = in.implicitVr;
        char vr[2] = {0, 0};
        DcmEVR dictionaryVr = EVR_UNKNOWN;
        if (in.implicitVr) {
            length = U32(header + 4, big);
            dictionaryVr = ImplicitVr(in, group, element);
            sequence = dictionaryVr == EVR_SQ;
        } else {
            vr[0] = static_cast<char>(header[4]);
            vr[1] = static_cast<char>(header[5]);
            VrForm form = FormOf(vr);
            if (form == VrForm::Unknown) {
                // A VR the standard does not have: the toolkit reads a 32-bit length when its
                // own table says so (two capital letters, read as UN; its internal "ox"), else a
                // 16-bit one, and the element as a value (an unknown one of undefined length as
                // a sequence, like UN).
                const char name[3] = {vr[0], vr[1], '\0'};
                const DcmVR other(name);
                doubtful_ = true;
                if (other.getEVR() == EVR_UNKNOWN) {
                    vr[0] = 'U';
                    vr[1] = 'N';
                } else {
                    vr[0] = other.usesExtendedLengthEncoding() ? 'O' : 'L';
                    vr[1] = other.usesExtendedLengthEncoding() ? 'B' : 'O';
                    if (vr[0] == 'O' && pos_ + 12 <= size && U32(header + 8, big) == kUndefinedLength)
                        return StopAt(Result::Stopped, tag, std::string("an undefined length with VR ") + name);
                }
                form = FormOf(vr);
            }
            if (form == VrForm::Long) {
                if (pos_ + 12 > size)
                    return result_;
                headerLength = 12;
                length = U32(header + 8, big);
            } else {
                length = U16(header + 6, big);
            }
            sequence = Is(vr, "SQ");
        }
        const uint64_t valueStart = pos_ + headerLength;
        // The values taken out (the SOP UIDs, private creators) are waited for before anything
        // of the element counts, so that it is looked at once when the bytes are all here.
        const bool uid = open_.size() == 1 && group == 0x0008 &&
                         ((element == 0x0016 && !hasClass_) || (element == 0x0018 && !hasInstance_));
        // A private creator (the toolkit's cache of them takes every element of this form).
        const bool creator = (group & 1) != 0 && element >= 0x0010 && element <= 0x00FF;
        const bool valueHere = length != kUndefinedLength && valueStart + length <= size;
        if ((uid || (creator && in.implicitVr)) && length != kUndefinedLength && !valueHere && !final_)
            return result_;

        Open& item = open_.back();
        if (creator && ++item.creatorCount > kMaxPrivateCreators)
            return StopAt(Result::TooComplex, tag,
                          "more than " + std::to_string(kMaxPrivateCreators) + " private creators in one item");
        ++elements_;
        if (item.anyTag && tag <= item.lastTag)
            doubtful_ = true; // out of order or twice: the toolkit sorts and drops
        item.lastTag = tag;
        item.anyTag = true;
        const bool sopUid = open_.size() == 1 && group == 0x0008 && (element == 0x0016 || element == 0x0018);
        if (sopUid && !in.implicitVr && !Is(vr, "UI"))
            doubtful_ = true; // the read gives another value than the UIDs read alone would

        if (length == kUndefinedLength && !sequence) {
            if (tag == kPixelData && (in.implicitVr || Is(vr, "OB") || Is(vr, "OW"))) {
                if (!encapsulated_ || open_.size() > 1)
                    doubtful_ = true;
                open_.push_back({Kind::Fragments, kUndefined, valueStart, false, big, tag, 0, false, 0, {}});
                pos_ = valueStart;
                continue;
            }
            if (in.implicitVr) {
                // Unknown to the dictionary (VR UN): read as a sequence, as the toolkit does.
                if (tag == kPixelData ||
                    (dictionaryVr != EVR_UN && dictionaryVr != EVR_UNKNOWN && dictionaryVr != EVR_UNKNOWN2B))
                    return StopAt(Result::Stopped, tag, "an undefined length on an element that is not a sequence");
            } else if (tag == kPixelData || !Is(vr, "UN")) {
                return StopAt(Result::Stopped, tag,
                              std::string("an undefined length with VR ") + vr[0] + vr[1] +
                                  " on an element that is not a sequence");
            }
            // A sequence encoded as UN: its items are in implicit VR little endian.
            sequence = true;
            implicitInside = true;
            big = false;
            doubtful_ = true;
        }
        if (sequence) {
            if (tag == kPixelData)
                doubtful_ = true;
            if (++depth_ > deepest_)
                deepest_ = depth_;
            if (depth_ > maxNesting_)
                return Stop(Result::TooDeep);
            const uint64_t end = length == kUndefinedLength ? kUndefined : valueStart + length;
            if (end != kUndefined && end > item.end)
                return StopAt(Result::Stopped, tag, "a sequence longer than its item");
            open_.push_back(
                {Kind::Sequence, end, valueStart, implicitInside, implicitInside ? false : big, tag, 0, false, 0, {}});
            pos_ = valueStart;
            continue;
        }

        const uint64_t end = valueStart + length;
        if (end > item.end)
            return StopAt(Result::Stopped, tag, "a value longer than its item");
        if (uid && valueHere) {
            const bool isClass = element == 0x0016;
            std::string& value = isClass ? sopClass_ : sopInstance_;
            value.assign(reinterpret_cast<const char*>(bytes + valueStart), length);
            (isClass ? hasClass_ : hasInstance_) = true;
        }
        if (tag == kPixelData) {
            if (encapsulated_ && open_.size() == 1)
                doubtful_ = true; // native pixel data in an encapsulated syntax
            if (!in.implicitVr && !Is(vr, "OB") && !Is(vr, "OW"))
                doubtful_ = true;
        }
        if (creator && in.implicitVr && valueHere) {
            // In implicit VR the VRs of a private block's elements depend on its creator.
            open_.back().creators[uint32_t(group) << 8 | element] = CreatorText(bytes + valueStart, length);
        }
        valueTag_ = tag;
        valueLength_ = length;
        pos_ = end;
    }
    return result_;
}

DatasetScan::Result DatasetScan::Finish(const unsigned char* bytes, size_t size)
{
    final_ = true;
    Advance(bytes, size);
    if (result_ != Result::Scanning)
        return result_;
    if (pos_ > size) {
        problem_ = "ends inside the value of " + TagText(valueTag_) + ": " + std::to_string(valueLength_) +
                   " bytes claimed, " + std::to_string(valueLength_ - (pos_ - size)) + " arrived";
        return Stop(Result::CutShort);
    }
    if (pos_ < size) {
        problem_ = "ends inside an element header";
        return Stop(Result::CutShort);
    }
    if (open_.size() > 1) {
        const Open& last = open_.back();
        const std::string where = last.kind == Kind::Item ? "an item of " + TagText(last.tag) : TagText(last.tag);
        problem_ = (last.start == size ? "ends before the first byte inside " : "ends inside ") + where;
        return Stop(Result::CutShort);
    }
    return Stop(Result::Complete);
}

} // namespace Dicom
