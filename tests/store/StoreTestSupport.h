#pragma once
// Helpers for the C-STORE routing tests: codec registration, samples, pixel comparison.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

using Bytes = std::vector<std::uint8_t>;

// Registers the toolkit's JPEG, JPEG-LS and RLE codecs and the JPEG 2000 codec once for the
// whole test program (they stay registered; registration is global in the toolkit).
void RegisterCodecs();

// Loads a DICOM file (a pydicom sample by bare name, or a path); fails the test when it cannot
// be read.
std::unique_ptr<DcmFileFormat> Load(const std::filesystem::path& file);
std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name);

// The pixel data of the dataset decoded into Little Endian Explicit, as bytes (a copy of the
// dataset is decoded; the dataset itself is not changed). Empty when decoding fails.
Bytes DecodedPixels(const DcmDataset& dataset);

// The text of the first value of an element (empty when absent).
std::string Text(DcmItem& item, const DcmTagKey& key);

} // namespace storetest
