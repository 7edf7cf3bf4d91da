#include "core/DcmDatasetScan.h"

#include <cstring>

namespace Dicom {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

// Explicit VRs whose header has two reserved bytes and a 32-bit length.
bool IsLongVr(const char vr[2])
{
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "UC", "UN", "UR", "UT", "SV", "UV"};
    for (const char* candidate : kLong)
        if (vr[0] == candidate[0] && vr[1] == candidate[1])
            return true;
    return false;
}

// Explicit VRs with a 16-bit length.
bool IsShortVr(const char vr[2])
{
    static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                                         "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    for (const char* candidate : kShort)
        if (vr[0] == candidate[0] && vr[1] == candidate[1])
            return true;
    return false;
}

} // namespace

bool DatasetScan::Reads(E_TransferSyntax transferSyntax)
{
    if (transferSyntax == EXS_Unknown)
        return false;
    const DcmXfer xfer(transferSyntax);
    return xfer.isExplicitVR() && xfer.getStreamCompression() == ESC_none;
}

DatasetScan::DatasetScan(E_TransferSyntax transferSyntax, int maxNesting)
    : bigEndian_(DcmXfer(transferSyntax).isBigEndian()), maxNesting_(maxNesting)
{
    if (!Reads(transferSyntax))
        result_ = Result::Unread;
}

uint16_t DatasetScan::U16(const unsigned char* p) const
{
    return bigEndian_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t DatasetScan::U32(const unsigned char* p) const
{
    return bigEndian_ ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                      : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

DatasetScan::Result DatasetScan::Advance(const unsigned char* bytes, size_t size)
{
    while (result_ == Result::Scanning) {
        // Containers that end here are closed first.
        if (!open_.empty() && open_.back().end != kUndefined) {
            if (pos_ > open_.back().end)
                return Stop(Result::Unread); // a length ran past its container
            if (pos_ == open_.back().end) {
                if (open_.back().kind == Kind::Sequence)
                    --depth_;
                open_.pop_back();
                continue;
            }
        }
        if (pos_ + 8 > size)
            return result_;
        const unsigned char* header = bytes + pos_;
        const uint16_t group = U16(header);
        const uint16_t element = U16(header + 2);
        const Kind in = open_.empty() ? Kind::Item : open_.back().kind;

        if (in == Kind::Sequence || in == Kind::Fragments) {
            const uint32_t length = U32(header + 4);
            if (group == 0xFFFE && element == 0xE0DD && length == 0 && open_.back().end == kUndefined) {
                if (in == Kind::Sequence)
                    --depth_;
                open_.pop_back();
                pos_ += 8;
                continue;
            }
            if (group != 0xFFFE || element != 0xE000)
                return Stop(Result::Unread);
            if (in == Kind::Fragments) {
                if (length == kUndefinedLength)
                    return Stop(Result::Unread);
                pos_ += 8 + uint64_t(length);
            } else {
                open_.push_back({Kind::Item, length == kUndefinedLength ? kUndefined : pos_ + 8 + length});
                pos_ += 8;
            }
            continue;
        }

        // In the dataset or an item: an element, or the end of an item of undefined length.
        if (group == 0xFFFE) {
            if (element == 0xE00D && U32(header + 4) == 0 && !open_.empty() && open_.back().end == kUndefined) {
                open_.pop_back();
                pos_ += 8;
                continue;
            }
            return Stop(Result::Unread);
        }
        const char vr[2] = {static_cast<char>(header[4]), static_cast<char>(header[5])};
        uint64_t headerLength = 8;
        uint32_t length = 0;
        if (IsLongVr(vr)) {
            if (pos_ + 12 > size)
                return result_;
            headerLength = 12;
            length = U32(header + 8);
        } else if (IsShortVr(vr)) {
            length = U16(header + 6);
        } else {
            return Stop(Result::Unread);
        }
        const uint64_t valueStart = pos_ + headerLength;

        if (vr[0] == 'S' && vr[1] == 'Q') {
            if (++depth_ > deepest_)
                deepest_ = depth_;
            if (depth_ > maxNesting_)
                return Stop(Result::TooDeep);
            open_.push_back({Kind::Sequence, length == kUndefinedLength ? kUndefined : valueStart + length});
            pos_ = valueStart;
            continue;
        }
        if (length == kUndefinedLength) {
            if (group == 0x7FE0 && element == 0x0010 && vr[0] == 'O' && (vr[1] == 'B' || vr[1] == 'W')) {
                open_.push_back({Kind::Fragments, kUndefined});
                pos_ = valueStart;
                continue;
            }
            return Stop(Result::Unread);
        }
        if (open_.empty() && group == 0x0008 && (element == 0x0016 || element == 0x0018)) {
            const bool isClass = element == 0x0016;
            if (!(isClass ? hasClass_ : hasInstance_)) {
                if (valueStart + length > size)
                    return result_; // the value is not all here yet
                std::string& value = isClass ? sopClass_ : sopInstance_;
                value.assign(reinterpret_cast<const char*>(bytes + valueStart), length);
                (isClass ? hasClass_ : hasInstance_) = true;
            }
        }
        pos_ = valueStart + length;
    }
    return result_;
}

DatasetScan::Result DatasetScan::Finish(const unsigned char* bytes, size_t size)
{
    Advance(bytes, size);
    if (result_ != Result::Scanning)
        return result_;
    // Everything read, nothing left open, nothing cut short.
    if (pos_ != size || !open_.empty())
        return Stop(Result::Unread);
    return Stop(Result::Complete);
}

} // namespace Dicom
