/*
 * Owns one DCMTK file format object and loads a file into it. error_ keeps the text of the last
 * failed load, and a successful load clears it.
 */
#include "DcmFileFormatHolder.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace telvane {

namespace {
// Values longer than this stay in the file until they are used.
constexpr Uint32 kMaxReadLength = 4096;
} // namespace

DcmFileFormatHolder::DcmFileFormatHolder() : fileformat_(std::make_unique<DcmFileFormat>()) {}

DcmFileFormatHolder::~DcmFileFormatHolder() = default;

bool DcmFileFormatHolder::Load(const std::string& path)
{
    // The object is recreated when the pointer is null, so Load still works on an emptied holder.
    if (!fileformat_)
        fileformat_ = std::make_unique<DcmFileFormat>();
    // The transfer syntax is detected, group lengths are kept as read, and values over 4096 bytes
    // stay in the file. ERM_autoDetect accepts files with or without a meta header.
    const OFCondition result = fileformat_->loadFile(OFFilename(path.c_str()), EXS_Unknown,
                                                     EGL_noChange, kMaxReadLength, ERM_autoDetect);
    if (result.bad()) {
        error_ = result.text();
        return false;
    }
    error_.clear();
    return true;
}

DcmDataset* DcmFileFormatHolder::GetDataset()
{
    // Returns null when the holder has no file format object.
    return fileformat_ ? fileformat_->getDataset() : nullptr;
}

} // namespace telvane
