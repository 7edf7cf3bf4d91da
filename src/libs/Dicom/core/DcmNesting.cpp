#include "core/DcmNesting.h"

#include <algorithm>
#include <utility>

#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dclist.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <zlib.h>

namespace Dicom {

namespace {

// The toolkit keeps an item's element list and a sequence's item list protected; the element or
// item being read is the list's current one. Pointers to the members, formed through derived
// names, reach them without changing anything.
struct ItemElements : DcmItem {
    static DcmList* Of(DcmItem& item)
    {
        DcmList* DcmItem::*list = &ItemElements::elementList;
        return item.*list;
    }
};

struct SequenceItems : DcmSequenceOfItems {
    static DcmList* Of(DcmSequenceOfItems& sequence)
    {
        DcmList* DcmSequenceOfItems::*list = &SequenceItems::itemList;
        return sequence.*list;
    }
};

bool IsItem(const DcmObject* object)
{
    return object != nullptr && (object->ident() == EVR_item || object->ident() == EVR_dataset);
}

// How deep the part of a dataset that is still being read nests: the path from the top through
// the element being read, the item being read in it, and so on. Costs one step per level.
int OpenNesting(DcmItem& top)
{
    int depth = 0;
    DcmItem* item = &top;
    for (;;) {
        DcmList* elements = ItemElements::Of(*item);
        if (elements == nullptr || elements->empty())
            return depth;
        DcmObject* element = elements->get(ELP_atpos);
        if (element == nullptr || element->ident() != EVR_SQ || element->transferState() == ERW_ready)
            return depth;
        ++depth;
        DcmList* items = SequenceItems::Of(*static_cast<DcmSequenceOfItems*>(element));
        if (items == nullptr || items->empty())
            return depth;
        DcmObject* next = items->get(ELP_atpos);
        if (!IsItem(next) || next->transferState() == ERW_ready)
            return depth;
        item = static_cast<DcmItem*>(next);
    }
}

} // namespace

int SequenceNesting(DcmItem& top)
{
    int deepest = 0;
    std::vector<std::pair<DcmItem*, int>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        for (DcmObject* element = item->nextInContainer(nullptr); element != nullptr;
             element = item->nextInContainer(element)) {
            if (element->ident() != EVR_SQ)
                continue;
            deepest = std::max(deepest, depth + 1);
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (DcmObject* child = sequence->nextInContainer(nullptr); child != nullptr;
                 child = sequence->nextInContainer(child))
                if (IsItem(child))
                    pending.emplace_back(static_cast<DcmItem*>(child), depth + 1);
        }
    }
    return deepest;
}

// ---- the pieces -------------------------------------------------------------------------------

// One incremental read of a dataset by the toolkit.
class BoundedDatasetParser::Reader {
public:
    explicit Reader(E_TransferSyntax transferSyntax) : transferSyntax_(transferSyntax), dataset_(new DcmDataset)
    {
        dataset_->transferInit();
    }

    // Reads what the bytes (and what an earlier step left) complete. Good while the dataset is
    // readable; at the end, `last` marks the end of the data.
    OFCondition Read(const unsigned char* bytes, size_t length, bool last)
    {
        if (length > 0)
            stream_.setBuffer(bytes, static_cast<offile_off_t>(length));
        if (last)
            stream_.setEos();
        OFCondition cond = dataset_->read(stream_, transferSyntax_);
        stream_.releaseBuffer();
        return cond == EC_StreamNotifyClient ? EC_Normal : cond;
    }

    DcmDataset& Dataset() { return *dataset_; }
    std::unique_ptr<DcmDataset> Release()
    {
        dataset_->transferEnd();
        return std::move(dataset_);
    }

private:
    E_TransferSyntax transferSyntax_;
    DcmInputBufferStream stream_;
    std::unique_ptr<DcmDataset> dataset_;
};

class BoundedDatasetParser::Consumer : public DcmConsumer {
public:
    explicit Consumer(BoundedDatasetParser& owner) : owner_(owner) {}
    OFBool good() const override { return OFTrue; }
    OFCondition status() const override { return EC_Normal; }
    OFBool isFlushed() const override { return OFTrue; }
    offile_off_t avail() const override { return 1 << 30; }
    offile_off_t write(const void* buffer, offile_off_t length) override
    {
        if (buffer != nullptr && length > 0)
            owner_.Write(static_cast<const unsigned char*>(buffer), static_cast<size_t>(length));
        return length;
    }
    void flush() override {}

private:
    BoundedDatasetParser& owner_;
};

class BoundedDatasetParser::OutputStream : public DcmOutputStream {
public:
    explicit OutputStream(DcmConsumer* consumer) : DcmOutputStream(consumer) {}
};

// Raw deflate (the toolkit reads deflated datasets the same way), inflated piece by piece.
struct BoundedDatasetParser::Inflater {
    z_stream zs {};
    bool ok = false;
    bool ended = false;

    Inflater() { ok = inflateInit2(&zs, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (ok)
            inflateEnd(&zs);
    }
};

BoundedDatasetParser::BoundedDatasetParser(E_TransferSyntax transferSyntax, int maxNesting,
                                           std::vector<unsigned char>* keepEncoded, bool scanOnly)
    : transferSyntax_(transferSyntax), maxNesting_(maxNesting), encoded_(keepEncoded)
{
    if (scanOnly && encoded_ != nullptr && DatasetScan::Reads(transferSyntax))
        scan_ = std::make_unique<DatasetScan>(transferSyntax, maxNesting);
    if (encoded_ != nullptr)
        encoded_->clear();
    consumer_ = std::make_unique<Consumer>(*this);
    stream_ = std::make_unique<OutputStream>(consumer_.get());
    if (DcmXfer(transferSyntax).getStreamCompression() == ESC_zlib) {
        inflater_ = std::make_unique<Inflater>();
        reader_ = std::make_unique<Reader>(EXS_LittleEndianExplicit);
    } else {
        reader_ = std::make_unique<Reader>(transferSyntax);
    }
}

BoundedDatasetParser::~BoundedDatasetParser() = default;

DcmOutputStream& BoundedDatasetParser::Stream()
{
    return *stream_;
}

void BoundedDatasetParser::Step(const unsigned char* piece, size_t size)
{
    const OFCondition cond = reader_->Read(piece, size, false);
    if (cond.bad()) {
        parseError_ = cond;
        result_ = Result::Malformed;
        stopped_ = true;
        return;
    }
    const int open = OpenNesting(reader_->Dataset());
    nesting_ = std::max(nesting_, open);
    if (open > maxNesting_) {
        result_ = Result::TooDeep;
        stopped_ = true;
    }
}

void BoundedDatasetParser::ReadPieces(const unsigned char* bytes, size_t length)
{
    for (size_t offset = 0; offset < length && !stopped_; offset += kPieceSize)
        Step(bytes + offset, std::min(kPieceSize, length - offset));
}

void BoundedDatasetParser::ScanKept(bool last)
{
    const DatasetScan::Result result =
        last ? scan_->Finish(encoded_->data(), encoded_->size()) : scan_->Advance(encoded_->data(), encoded_->size());
    nesting_ = std::max(nesting_, scan_->Nesting());
    switch (result) {
    case DatasetScan::Result::Scanning:
    case DatasetScan::Result::Complete:
        break;
    case DatasetScan::Result::TooDeep:
        scan_.reset();
        result_ = Result::TooDeep;
        stopped_ = true;
        break;
    case DatasetScan::Result::Unread:
        // The toolkit reads it after all, from the first byte.
        scan_.reset();
        ReadPieces(encoded_->data(), encoded_->size());
        break;
    }
}

void BoundedDatasetParser::Write(const unsigned char* bytes, size_t length)
{
    if (stopped_ || finished_)
        return; // the rest of a refused dataset is taken and dropped

    if (scan_) {
        encoded_->insert(encoded_->end(), bytes, bytes + length);
        ScanKept(false);
        return;
    }
    if (!inflater_) {
        if (encoded_ != nullptr)
            encoded_->insert(encoded_->end(), bytes, bytes + length);
        ReadPieces(bytes, length);
    } else {
        deflated_.insert(deflated_.end(), bytes, bytes + length);
        if (!inflater_->ok) {
            parseError_ = EC_MemoryExhausted;
            result_ = Result::Malformed;
            stopped_ = true;
            return;
        }
        z_stream& zs = inflater_->zs;
        zs.next_in = const_cast<Bytef*>(bytes);
        zs.avail_in = static_cast<uInt>(length);
        unsigned char out[kPieceSize];
        while (!stopped_ && !inflater_->ended && zs.avail_in > 0) {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            const size_t produced = sizeof out - zs.avail_out;
            if (produced > 0)
                Step(out, produced);
            if (rc == Z_STREAM_END) {
                inflater_->ended = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                parseError_ = makeOFCondition(OFM_dcmdata, 16, OF_error, "Deflated dataset cannot be inflated");
                result_ = Result::Malformed;
                stopped_ = true;
            }
        }
    }
}

BoundedDatasetParser::Result BoundedDatasetParser::Finish()
{
    if (finished_)
        return result_;
    finished_ = true;
    if (scan_ && !stopped_) {
        ScanKept(true);
        if (scan_ && TakeScanned())
            return result_;
    }
    const Result result = FinishRead();
    // Only a dataset that was read whole keeps its bytes.
    if (encoded_ != nullptr && (result != Result::Parsed || inflater_))
        encoded_->clear();
    return result;
}

BoundedDatasetParser::Result BoundedDatasetParser::FinishRead()
{
    if (stopped_) {
        reader_.reset();
        return result_;
    }

    OFCondition cond = reader_->Read(nullptr, 0, true);
    if (cond.bad()) {
        parseError_ = cond;
        result_ = Result::Malformed;
        reader_.reset();
        return result_;
    }
    nesting_ = std::max(nesting_, SequenceNesting(reader_->Dataset()));
    if (nesting_ > maxNesting_) {
        result_ = Result::TooDeep;
        reader_.reset();
        return result_;
    }

    if (inflater_) {
        // The inflated bytes nest within the bound: the compressed ones are read as the toolkit
        // reads them, with their own transfer syntax.
        reader_ = std::make_unique<Reader>(transferSyntax_);
        cond = reader_->Read(deflated_.data(), deflated_.size(), true);
        deflated_ = {};
        if (cond.bad()) {
            parseError_ = cond;
            result_ = Result::Malformed;
            reader_.reset();
            return result_;
        }
    }
    dataset_ = reader_->Release();
    reader_.reset();
    return result_;
}

bool BoundedDatasetParser::TakeScanned()
{
    // The stand-in: the two UIDs as they were encoded, read by the toolkit in the dataset's own
    // syntax, so that their values and the dataset's original syntax are what a whole read gives.
    const bool big = DcmXfer(transferSyntax_).isBigEndian();
    std::vector<unsigned char> bytes;
    auto put16 = [&](uint16_t value) {
        bytes.push_back(static_cast<unsigned char>(big ? value >> 8 : value & 0xFF));
        bytes.push_back(static_cast<unsigned char>(big ? value & 0xFF : value >> 8));
    };
    auto element = [&](uint16_t tag, const std::string& value) {
        if (value.size() > 0xFFFF)
            return false;
        put16(0x0008);
        put16(tag);
        bytes.push_back('U');
        bytes.push_back('I');
        put16(static_cast<uint16_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return true;
    };
    bool fits = true;
    if (scan_->HasSopClassUid())
        fits = element(0x0016, scan_->SopClassUid());
    if (fits && scan_->HasSopInstanceUid())
        fits = element(0x0018, scan_->SopInstanceUid());
    Reader reader(transferSyntax_);
    if (!fits || reader.Read(bytes.data(), bytes.size(), true).bad() ||
        reader.Dataset().getOriginalXfer() != transferSyntax_) {
        // Not to be had this way: the toolkit reads the whole dataset.
        scan_.reset();
        ReadPieces(encoded_->data(), encoded_->size());
        return false;
    }
    scan_.reset();
    dataset_ = reader.Release();
    complete_ = false;
    result_ = Result::Parsed;
    return true;
}

DcmDataset* BoundedDatasetParser::Dataset()
{
    return dataset_.get();
}

std::unique_ptr<DcmDataset> BoundedDatasetParser::Release()
{
    return std::move(dataset_);
}

} // namespace Dicom
