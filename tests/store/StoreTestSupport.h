#pragma once
// Helpers for the C-STORE routing tests: codec registration, samples, pixel comparison.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdint>
#include <dcmtk/dcmdata/dcitem.h>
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

// Empty when the two items hold the same elements with the same values (sequences compared item
// by item); else a description of the first difference.
std::string Difference(DcmItem& a, DcmItem& b);

// Sends the datasets with C-STORE over one association from `calling` to `called` on
// 127.0.0.1:port, each in a presentation context of its own (its SOP class with the syntax it was
// read in, or the three uncompressed syntaxes). The request's Affected SOP Class UID is the
// dataset's own unless `sopClassOverride` is set; a dataset without SOP Instance UID is announced
// as 1.2.3.4. One status per dataset: the response's, or -1
// when the exchange failed. Empty when the association was not accepted.
std::vector<int> StoreOnOneAssociation(int port, const std::string& calling, const std::string& called,
                                       const std::vector<DcmDataset*>& datasets,
                                       const std::string& sopClassOverride = "");

struct StoreScpProcess;

// storescp as a destination on 127.0.0.1 and a free port, writing what it receives into a folder.
class StoreScp {
public:
    StoreScp();
    ~StoreScp();
    StoreScp(const StoreScp&) = delete;
    StoreScp& operator=(const StoreScp&) = delete;

    // Starts storescp with the AE title and extra options (e.g. "+xa", "--ignore"); retries with
    // another port when the chosen one was taken. False when it does not come up.
    bool Start(const std::string& aeTitle, const std::vector<std::string>& options = {});
    void Stop();
    int Port() const { return port; }
    const std::filesystem::path& Folder() const { return folder; }
    // The files received so far, sorted by name.
    std::vector<std::filesystem::path> Files() const;
    // Waits until at least `count` files arrived.
    bool WaitForFiles(size_t count, int milliseconds = 10000) const;
    std::string Output() const;

private:
    std::unique_ptr<StoreScpProcess> process;
    std::filesystem::path folder;
    int port = 0;
};

} // namespace storetest
