#pragma once
// A DICOM file loaded for one handler of the attribute rule test and released with it.

#include <memory>
#include <string>

class DcmDataset;

namespace Dicom {
class BoundedDicomFile;
}

namespace Telvane {

class DcmFileFormatHolder {
public:
    DcmFileFormatHolder();
    ~DcmFileFormatHolder();
    DcmFileFormatHolder(const DcmFileFormatHolder&) = delete;
    DcmFileFormatHolder& operator=(const DcmFileFormatHolder&) = delete;

    // Loads the file (a path in the file system's encoding) within the router's sequence nesting
    // bound (Dicom::BoundedDicomFile): transfer syntax and file format (with or without file meta
    // information) detected, group lengths unchanged, values longer than 4096 bytes left on disk
    // until used. False when the file is nested too deep or the toolkit refuses it; the error
    // text then holds the reason.
    bool Load(const std::string& path);
    // The loaded dataset; null when nothing is loaded.
    DcmDataset* GetDataset();
    // Empty until a load fails.
    const std::string& GetErrorText() const { return error_; }

private:
    std::unique_ptr<Dicom::BoundedDicomFile> file_;
    std::string error_;
};

} // namespace Telvane
