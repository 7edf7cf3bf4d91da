#include "Dicom/core/DcmBoundedParser.h"

#include <algorithm>
#include <utility>

#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <pthread.h>
#include <zlib.h>

namespace Dicom {

namespace {

bool IsItem(const DcmObject* object)
{
    return object != nullptr && (object->ident() == EVR_item || object->ident() == EVR_dataset);
}

} // namespace

void UsePeerDatasetSettings()
{
    dcmEnableUnknownVRGeneration.set(OFTrue);
    dcmEnableUnlimitedTextVRGeneration.set(OFTrue);
    dcmIgnoreParsingErrors.set(OFTrue);
    dcmEnableAutomaticInputDataCorrection.set(OFTrue);
}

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

// ---- reading --------------------------------------------------------------------------------

namespace {

// The stack a read of a whole dataset may take. A read within the nesting bound takes about a
// tenth of it (some 1.5 KB per level); one that goes past it is many times deeper than the bound.
constexpr uintptr_t kReadStackBudget = uintptr_t(1) << 20;
// What is left untouched at the low end of a thread's stack, whatever its size.
constexpr uintptr_t kStackReserve = uintptr_t(128) << 10;

uintptr_t StackAddress()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// The low end of this thread's stack (0 when unknown); looked up once per thread (for the main
// thread the lookup reads the process's memory map).
uintptr_t StackLowEnd()
{
    thread_local const uintptr_t low = [] {
        uintptr_t address = 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* start = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &start, &size) == 0)
                address = reinterpret_cast<uintptr_t>(start);
            pthread_attr_destroy(&attributes);
        }
        return address;
    }();
    return low;
}

// The lowest stack address a read that begins here may reach.
uintptr_t StackFloor()
{
    const uintptr_t here = StackAddress();
    const uintptr_t floor = here > kReadStackBudget ? here - kReadStackBudget : 0;
    const uintptr_t low = StackLowEnd();
    return low != 0 ? std::max(floor, low + kStackReserve) : floor;
}

// What a read takes from the memory budget besides the values: the toolkit builds an object or
// two for every element (some 200 to 260 bytes) and asks its stream for bytes about five times
// per element, so each request is taken to cost this much. It is taken in steps of
// kReadChargeStep.
constexpr size_t kReadShare = 64;
constexpr size_t kReadChargeStep = size_t(1) << 20;

// The bytes of a whole dataset, end of data included, for the toolkit's reader. The reader asks
// for bytes before it reads each element; when its recursion has taken the thread's stack below
// the floor, or the memory budget has no room for the elements it builds, the stream has none
// left and is no longer good, and the reader unwinds.
class GuardedInputStream : public DcmInputStream {
public:
    GuardedInputStream(const unsigned char* bytes, size_t length, ReceiveBudget::Account* account)
        : DcmInputStream(&producer_), floor_(StackFloor()), account_(account)
    {
        producer_.setBuffer(bytes, static_cast<offile_off_t>(length));
        producer_.setEos();
    }

    OFBool good() const override { return !tripped_ && !overBudget_ && DcmInputStream::good(); }
    OFCondition status() const override
    {
        return tripped_ || overBudget_ ? EC_StreamNotifyClient : DcmInputStream::status();
    }
    OFBool eos() override { return Ended() || DcmInputStream::eos(); }
    offile_off_t avail() override { return Ended() ? 0 : DcmInputStream::avail(); }
    offile_off_t read(void* buffer, offile_off_t length) override
    {
        return Ended() || !Charge() ? 0 : DcmInputStream::read(buffer, length);
    }
    offile_off_t skip(offile_off_t length) override { return Ended() ? 0 : DcmInputStream::skip(length); }
    DcmInputStreamFactory* newFactory() const override { return nullptr; }

    // Whether the read went deeper than the stack allows.
    bool Tripped() const { return tripped_; }
    // Whether the budget had no room for what the read builds.
    bool OverBudget() const { return overBudget_; }
    // What was taken from the account.
    size_t Charged() const { return charged_; }

private:
    bool Ended() { return Deep() || overBudget_; }
    bool Deep()
    {
        if (!tripped_ && StackAddress() < floor_)
            tripped_ = true;
        return tripped_;
    }
    bool Charge()
    {
        if (account_ == nullptr)
            return true;
        used_ += kReadShare;
        if (used_ <= charged_)
            return true;
        if (!account_->Take(kReadChargeStep)) {
            overBudget_ = true;
            return false;
        }
        charged_ += kReadChargeStep;
        return true;
    }

    DcmBufferProducer producer_;
    uintptr_t floor_;
    bool tripped_ = false;
    ReceiveBudget::Account* account_;
    bool overBudget_ = false;
    size_t used_ = 0;
    size_t charged_ = 0;
};

struct WholeRead {
    std::unique_ptr<DcmDataset> dataset; // read to its end (null otherwise)
    OFCondition condition = EC_Normal;   // why not
    bool tooDeep = false;                // the reader went deeper than the stack allows
    bool overBudget = false;             // the memory budget had no room for the elements
    size_t charged = 0;                  // taken from the account for the dataset (0 without one)
};

std::string TagText(const DcmTagKey& key)
{
    return key.toString().c_str();
}

OFCondition Refusal(const std::string& text)
{
    return makeOFCondition(OFM_dcmdata, 16, OF_error, text.c_str());
}

// The toolkit's read of a whole dataset in one go. `expected`: how many bytes (inflated, for a
// deflated syntax) the read must consume. Under the router's settings (UsePeerDatasetSettings) the
// toolkit stops at a stray delimiter and reports success with what it read so far; a read that
// stops short of the end is refused. What the dataset's elements take besides their values is
// taken from the account (given back when the read fails).
WholeRead ReadWhole(const unsigned char* bytes, size_t length, E_TransferSyntax transferSyntax, size_t expected,
                    ReceiveBudget::Account* account = nullptr)
{
    WholeRead result;
    GuardedInputStream stream(bytes, length, account);
    auto dataset = std::make_unique<DcmDataset>();
    dataset->transferInit();
    // EC_StreamNotifyClient: the reader wanted bytes after the end, as for a cut header.
    result.condition = dataset->read(stream, transferSyntax);
    dataset->transferEnd();
    result.tooDeep = stream.Tripped();
    result.overBudget = stream.OverBudget();
    // The stream counts the bytes it gave the reader (inflated ones, for a deflated syntax).
    const offile_off_t consumed = stream.tell();
    if (!result.tooDeep && !result.overBudget && result.condition.good() && consumed >= 0 &&
        static_cast<size_t>(consumed) < expected) {
        DcmObject* last = dataset->card() > 0 ? dataset->getElement(dataset->card() - 1) : nullptr;
        result.condition =
            Refusal("not read to its end, the read stops at byte " + std::to_string(consumed) + " of " +
                    std::to_string(expected) + (last != nullptr ? " after " + TagText(last->getTag()) : std::string()));
    }
    if (!result.tooDeep && !result.overBudget && result.condition.good()) {
        result.dataset = std::move(dataset);
        result.charged = stream.Charged();
    } else {
        dataset.reset();
        if (account != nullptr)
            account->Give(stream.Charged());
    }
    return result;
}

// How the buffers grow: from 64 KiB, doubling (a copy is made at each step, and the old and the
// new buffer are held at once while it is made).
constexpr size_t kFirstBuffer = size_t(64) << 10;

size_t Grown(size_t capacity, size_t needed, size_t most)
{
    return std::max(needed, std::min(std::max(kFirstBuffer, capacity * 2), most));
}

} // namespace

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

// Raw deflate (the toolkit reads deflated datasets the same way).
struct BoundedDatasetParser::Inflater {
    z_stream zs{};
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
                                           std::vector<unsigned char>* buffer, bool scanOnly,
                                           ReceiveBudget::Account* account)
    : transferSyntax_(transferSyntax), maxNesting_(maxNesting), account_(account)
{
    if (buffer != nullptr)
        buffer->clear();
    consumer_ = std::make_unique<Consumer>(*this);
    stream_ = std::make_unique<OutputStream>(consumer_.get());
    const bool deflated = transferSyntax != EXS_Unknown && DcmXfer(transferSyntax).getStreamCompression() == ESC_zlib;
    // A scanned dataset is its bytes, which a deflated dataset never leaves.
    scanOnly_ = scanOnly && buffer != nullptr && !deflated;
    // Inflated bytes go into a buffer of the parser's own, which is gone with it.
    bytes_ = buffer != nullptr && !deflated ? buffer : &own_;
    if (deflated) {
        inflater_ = std::make_unique<Inflater>();
        scan_ = std::make_unique<DatasetScan>(EXS_LittleEndianExplicit, maxNesting);
    } else if (DatasetScan::Reads(transferSyntax)) {
        scan_ = std::make_unique<DatasetScan>(transferSyntax, maxNesting);
    }
}

BoundedDatasetParser::~BoundedDatasetParser()
{
    Free(own_);
    Free(deflated_);
    if (dataset_ && account_ != nullptr)
        account_->Give(datasetCharge_);
}

DcmOutputStream& BoundedDatasetParser::Stream()
{
    return *stream_;
}

void BoundedDatasetParser::Refuse(Result result, const OFCondition& why)
{
    result_ = result;
    if (result == Result::TooDeep)
        nesting_ = std::max(nesting_, maxNesting_ + 1);
    else
        parseError_ = why;
    stopped_ = true;
    // Nothing of a refused dataset is kept; the rest of it is taken and dropped.
    Free(*bytes_);
    Free(own_);
    Free(deflated_);
    scan_.reset();
}

void BoundedDatasetParser::RefuseOverBudget()
{
    overBudget_ = true;
    Refuse(Result::Malformed, Refusal(account_ != nullptr ? account_->Why() : "memory budget exhausted"));
}

bool BoundedDatasetParser::Reserve(std::vector<unsigned char>& bytes, size_t needed, size_t most)
{
    const size_t capacity = bytes.capacity();
    if (needed <= capacity)
        return true;
    const size_t grown = Grown(capacity, needed, most);
    // Taken before the new buffer is made; the old one is given back once it is gone.
    if (account_ != nullptr && !account_->Take(grown)) {
        RefuseOverBudget();
        return false;
    }
    try {
        bytes.reserve(grown);
    } catch (const std::bad_alloc&) {
        if (account_ != nullptr)
            account_->Give(grown);
        Refuse(Result::Malformed, EC_MemoryExhausted);
        return false;
    }
    if (account_ != nullptr)
        account_->Give(capacity);
    return true;
}

void BoundedDatasetParser::Free(std::vector<unsigned char>& bytes)
{
    const size_t capacity = bytes.capacity();
    std::vector<unsigned char>().swap(bytes);
    if (account_ != nullptr)
        account_->Give(capacity);
}

void BoundedDatasetParser::Write(const unsigned char* bytes, size_t length)
{
    if (stopped_ || finished_)
        return;
    if (inflater_)
        Inflate(bytes, length);
    else if (Reserve(*bytes_, bytes_->size() + length))
        bytes_->insert(bytes_->end(), bytes, bytes + length);
    if (stopped_ || !scan_)
        return;
    switch (scan_->Advance(bytes_->data(), bytes_->size())) {
    case DatasetScan::Result::TooDeep:
        nesting_ = std::max(nesting_, scan_->Nesting());
        Refuse(Result::TooDeep);
        break;
    case DatasetScan::Result::TooComplex: Refuse(Result::Malformed, Refusal("too complex, " + scan_->Problem())); break;
    default: break;
    }
}

void BoundedDatasetParser::Inflate(const unsigned char* bytes, size_t length)
{
    if (!Reserve(deflated_, deflated_.size() + length))
        return;
    deflated_.insert(deflated_.end(), bytes, bytes + length);
    if (!inflater_->ok) {
        inflationStopped_ = true;
        Refuse(Result::Malformed, EC_MemoryExhausted);
        return;
    }
    z_stream& zs = inflater_->zs;
    zs.next_in = const_cast<Bytef*>(bytes);
    zs.avail_in = static_cast<uInt>(length);
    unsigned char out[16384];
    while (!stopped_ && !inflater_->ended && zs.avail_in > 0) {
        zs.next_out = out;
        zs.avail_out = sizeof out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = sizeof out - zs.avail_out;
        if (bytes_->size() + produced > kMaxInflatedDataset) {
            inflationStopped_ = true;
            Refuse(Result::Malformed,
                   Refusal("deflated dataset inflates to more than " + std::to_string(kMaxInflatedDataset) + " bytes"));
            return;
        }
        if (!Reserve(*bytes_, bytes_->size() + produced, kMaxInflatedDataset))
            return;
        bytes_->insert(bytes_->end(), out, out + produced);
        if (rc == Z_STREAM_END)
            inflater_->ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflationStopped_ = true;
            Refuse(Result::Malformed, Refusal("Deflated dataset cannot be inflated"));
        }
    }
}

BoundedDatasetParser::Result BoundedDatasetParser::Finish()
{
    if (finished_)
        return result_;
    finished_ = true;
    if (!stopped_ && inflater_ && !inflater_->ended)
        Refuse(Result::Malformed, Refusal("cut short, the deflated data end before the deflate stream does"));
    if (!stopped_ && scan_) {
        const DatasetScan::Result walked = scan_->Finish(bytes_->data(), bytes_->size());
        nesting_ = std::max(nesting_, scan_->Nesting());
        if (walked == DatasetScan::Result::TooDeep)
            Refuse(Result::TooDeep);
        else if (walked == DatasetScan::Result::CutShort)
            Refuse(Result::Malformed, Refusal("cut short, " + scan_->Problem()));
        else if (walked == DatasetScan::Result::Stopped)
            Refuse(Result::Malformed, Refusal("not read to its end, " + scan_->Problem()));
        else if (walked == DatasetScan::Result::TooComplex)
            Refuse(Result::Malformed, Refusal("too complex, " + scan_->Problem()));
        else if (walked == DatasetScan::Result::Complete && scanOnly_ && scan_->Vouches())
            TakeScanned();
    }
    if (!stopped_ && complete_)
        Read();
    // Only a dataset that was read whole keeps its bytes.
    if (result_ != Result::Parsed || inflater_)
        bytes_->clear();
    Free(own_);
    Free(deflated_);
    scan_.reset();
    return result_;
}

void BoundedDatasetParser::Read()
{
    // What the dataset's values take is taken before the toolkit reads it (the elements' own
    // share as it reads). A deflated dataset: what passed is its inflated bytes; the toolkit reads
    // the received ones (it inflates them as it reads), so that the dataset keeps the syntax it
    // came in. The inflated bytes make way for it, and what was taken for them is what its values
    // take. Either way the read must take every byte the walk took.
    const size_t expected = bytes_->size();
    size_t values = 0;
    if (inflater_) {
        values = own_.size();
        const size_t capacity = own_.capacity();
        std::vector<unsigned char>().swap(own_);
        if (account_ != nullptr)
            account_->Give(capacity - values);
    } else {
        values = bytes_->size();
        if (account_ != nullptr && !account_->Take(values)) {
            RefuseOverBudget();
            return;
        }
    }
    const std::vector<unsigned char>& bytes = inflater_ ? deflated_ : *bytes_;
    WholeRead read = ReadWhole(bytes.data(), bytes.size(), transferSyntax_, expected, account_);
    // Whatever does not become dataset_ is gone when this returns.
    const size_t charge = account_ != nullptr ? values + read.charged : 0;
    auto giveBack = [&] {
        if (account_ != nullptr)
            account_->Give(charge);
    };
    if (read.tooDeep) {
        giveBack();
        Refuse(Result::TooDeep);
        return;
    }
    if (read.overBudget) {
        giveBack();
        RefuseOverBudget();
        return;
    }
    if (!read.dataset) {
        giveBack();
        Refuse(Result::Malformed, read.condition);
        return;
    }
    // Where the walk could not follow, this is the first look at the nesting.
    const int nesting = SequenceNesting(*read.dataset);
    nesting_ = std::max(nesting_, nesting);
    if (nesting > maxNesting_) {
        read.dataset.reset();
        giveBack();
        Refuse(Result::TooDeep);
        return;
    }
    dataset_ = std::move(read.dataset);
    datasetCharge_ = charge;
    result_ = Result::Parsed;
}

bool BoundedDatasetParser::TakeScanned()
{
    // The two UIDs as they were encoded, read by the toolkit in the dataset's own syntax, so that
    // their values are what a whole read gives.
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
    if (!fits)
        return false;
    WholeRead read = ReadWhole(bytes.data(), bytes.size(), transferSyntax_, bytes.size());
    if (!read.dataset || read.dataset->getOriginalXfer() != transferSyntax_)
        return false; // not to be had this way: the toolkit reads the whole dataset
    scannedUids_ = std::move(read.dataset);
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
    // What was taken for it stays with the account, held as long as the dataset lives.
    datasetCharge_ = 0;
    return std::move(dataset_);
}

} // namespace Dicom
