#include "configurator/core/dialogs/DcmFileFormatHolder.h"

#include "Dicom/core/DcmBoundedFile.h"

namespace Telvane {

namespace {
// Values longer than this stay in the file until they are used.
constexpr uint32_t kMaxReadLength = 4096;
} // namespace

DcmFileFormatHolder::DcmFileFormatHolder() : file_(std::make_unique<Dicom::BoundedDicomFile>())
{
}

DcmFileFormatHolder::~DcmFileFormatHolder() = default;

bool DcmFileFormatHolder::Load(const std::string& path)
{
    if (file_->Load(path, kMaxReadLength) != Dicom::BoundedDicomFile::Result::Loaded) {
        error_ = file_->ErrorText();
        return false;
    }
    error_.clear();
    return true;
}

DcmDataset* DcmFileFormatHolder::GetDataset()
{
    return file_->Dataset();
}

} // namespace Telvane
