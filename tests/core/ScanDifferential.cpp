#include "ScanDifferential.h"

#include "Dicom/core/DcmDatasetScan.h"
#include "Dicom/core/DcmBoundedParser.h"
#include "support/RawDeflate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <zlib.h>

#include <memory>
#include <sstream>

namespace ScanDiff {

namespace {

using Dicom::BoundedDatasetParser;

struct Outcome {
    BoundedDatasetParser::Result result = BoundedDatasetParser::Result::Malformed;
    bool complete = true;
    std::unique_ptr<DcmDataset> dataset;
};

Outcome Run(const Input& input, size_t piece, bool scan)
{
    std::vector<unsigned char> kept;
    BoundedDatasetParser parser(input.xfer, Dicom::kMaxSequenceNesting, scan ? &kept : nullptr, scan);
    const std::vector<uint8_t>& bytes = input.dataset;
    if (piece == 0)
        piece = bytes.empty() ? 1 : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece)
        parser.Stream().write(bytes.data() + at, static_cast<offile_off_t>(std::min(piece, bytes.size() - at)));
    Outcome outcome;
    outcome.result = parser.Finish();
    outcome.complete = parser.Complete();
    // Of a dataset only scanned, its UIDs as the toolkit reads them.
    outcome.dataset = parser.Complete() || parser.ScannedUids() == nullptr
                          ? parser.Release()
                          : std::make_unique<DcmDataset>(*parser.ScannedUids());
    return outcome;
}

const char* Name(BoundedDatasetParser::Result result)
{
    switch (result) {
    case BoundedDatasetParser::Result::Parsed: return "Parsed";
    case BoundedDatasetParser::Result::TooDeep: return "TooDeep";
    case BoundedDatasetParser::Result::Malformed: return "Malformed";
    }
    return "?";
}

// Raw inflate (of at most 64 MiB: the inputs are small).
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> plain;
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return plain;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    unsigned char out[16384];
    int rc = Z_OK;
    while (rc == Z_OK && plain.size() < (size_t(64) << 20)) {
        zs.next_out = out;
        zs.avail_out = sizeof out;
        rc = inflate(&zs, Z_NO_FLUSH);
        plain.insert(plain.end(), out, out + (sizeof out - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    return plain;
}

// The elements of a dataset on every level, as DatasetScan::Elements counts them.
uint64_t Elements(DcmItem& top)
{
    uint64_t count = 0;
    std::vector<DcmItem*> pending{&top};
    while (!pending.empty()) {
        DcmItem* item = pending.back();
        pending.pop_back();
        for (DcmObject* element = item->nextInContainer(nullptr); element != nullptr;
             element = item->nextInContainer(element)) {
            ++count;
            if (element->ident() != EVR_SQ)
                continue;
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long i = 0; i < sequence->card(); ++i)
                pending.push_back(sequence->getItem(i));
        }
    }
    return count;
}

// The toolkit's read in one go with its default settings, which refuse what the router's take
// leniently (a read that stops at a stray delimiter, a sequence left open at the end): the
// dataset when it reads the whole input (a good condition, every byte read), else null.
std::unique_ptr<DcmDataset> StrictRead(const Input& input)
{
    const OFBool lenient = dcmIgnoreParsingErrors.get();
    dcmIgnoreParsingErrors.set(OFFalse);
    DcmInputBufferStream stream;
    stream.setBuffer(input.dataset.data(), static_cast<offile_off_t>(input.dataset.size()));
    stream.setEos();
    auto dataset = std::make_unique<DcmDataset>();
    dataset->transferInit();
    const OFCondition cond = dataset->read(stream, input.xfer);
    dataset->transferEnd();
    // At the end of the stream: every byte read (inflated, in a deflated syntax).
    const bool all = cond.good() && stream.eos();
    stream.releaseBuffer();
    dcmIgnoreParsingErrors.set(lenient);
    return all ? std::move(dataset) : nullptr;
}

std::string Uid(DcmDataset* dataset, const DcmTagKey& key)
{
    OFString value;
    if (dataset == nullptr)
        return "<no dataset>";
    if (dataset->findAndGetOFString(key, value).bad())
        return "<none>";
    return value.c_str();
}

} // namespace

Input Decode(const uint8_t* data, size_t size)
{
    static const E_TransferSyntax kSyntaxes[] = {EXS_LittleEndianExplicit,
                                                 EXS_BigEndianExplicit,
                                                 EXS_JPEGProcess14SV1,
                                                 EXS_RLELossless,
                                                 EXS_JPEG2000LosslessOnly,
                                                 EXS_LittleEndianImplicit,
                                                 EXS_DeflatedLittleEndianExplicit};
    static const size_t kPieces[] = {1, 2, 3, 7, 8, 12, 16, 100, 1000, 16372, 0};
    Input input;
    if (size >= 1)
        input.xfer = kSyntaxes[data[0] % 7];
    if (size >= 2)
        input.piece = kPieces[data[1] % 11];
    if (size > 2)
        input.dataset.assign(data + 2, data + size);
    // A deflated dataset is given before deflation, so that what is varied is its structure.
    if (input.xfer == EXS_DeflatedLittleEndianExplicit)
        input.dataset = TestSupport::RawDeflate(input.dataset);
    return input;
}

std::string Compare(const Input& input)
{
    std::ostringstream out;
    const Outcome read = Run(input, input.piece, false);
    const Outcome scanned = Run(input, input.piece, true);
    const Outcome whole = Run(input, 0, false);

    if (scanned.result != read.result)
        out << "scan road " << Name(scanned.result) << ", read road " << Name(read.result) << "; ";
    if (whole.result != read.result)
        out << "read in one piece " << Name(whole.result) << ", in pieces " << Name(read.result) << "; ";
    for (const DcmTagKey& key : {DCM_SOPClassUID, DCM_SOPInstanceUID}) {
        if (scanned.result == BoundedDatasetParser::Result::Parsed &&
            read.result == BoundedDatasetParser::Result::Parsed &&
            Uid(scanned.dataset.get(), key) != Uid(read.dataset.get(), key))
            out << key.toString().c_str() << " scanned '" << Uid(scanned.dataset.get(), key) << "', read '"
                << Uid(read.dataset.get(), key) << "'; ";
    }
    if (read.dataset && whole.dataset && read.dataset->card() != whole.dataset->card())
        out << "read in pieces has " << read.dataset->card() << " elements, in one piece " << whole.dataset->card()
            << "; ";

    // The walk's own claims, against the toolkit (a deflated dataset is walked inflated).
    const bool deflated = DcmXfer(input.xfer).getStreamCompression() == ESC_zlib;
    const std::vector<uint8_t> walkedBytes = deflated ? Inflated(input.dataset) : input.dataset;
    Dicom::DatasetScan walk(deflated ? EXS_LittleEndianExplicit : input.xfer, Dicom::kMaxSequenceNesting);
    const Dicom::DatasetScan::Result walked = walk.Finish(walkedBytes.data(), walkedBytes.size());
    // A value that claims more than arrived is refused by the toolkit's read as well (after it
    // allocated the claim, which is why the walk refuses it first). The toolkit's read, even with
    // its defaults, takes an item that the data end inside of, or a sequence whose inside never
    // came, as complete; the router refuses them as cut short. The other cuts (a header, a
    // sequence left open) are confirmed here, on datasets small enough for the toolkit's unguarded
    // read.
    const std::string& problem = walk.Problem();
    if (walked == Dicom::DatasetScan::Result::CutShort && problem.rfind("ends inside the value", 0) != 0 &&
        problem.rfind("ends inside an item", 0) != 0 && problem.rfind("ends before", 0) != 0 &&
        walkedBytes.size() <= 65536 && StrictRead(input))
        out << "the walk says cut short (" << walk.Problem() << "), the toolkit reads it all; ";
    // Where the walk followed the dataset without doubt, it found what the read finds: the
    // nesting (which counts where the scan stands in for the read) and every element, none lost
    // to a read that stopped early.
    if (walked == Dicom::DatasetScan::Result::Complete && !walk.Doubtful() && whole.dataset) {
        if (walk.Nesting() != Dicom::SequenceNesting(*whole.dataset))
            out << "the walk finds nesting " << walk.Nesting() << ", the read "
                << Dicom::SequenceNesting(*whole.dataset) << "; ";
        if (walk.Elements() != Elements(*whole.dataset))
            out << "the walk finds " << walk.Elements() << " elements, the read " << Elements(*whole.dataset) << "; ";
    }
    // What the router takes, the toolkit's defaults take alike, with every element: none of it
    // was left out by a lenient read.
    if (whole.dataset && walkedBytes.size() <= 65536) {
        const std::unique_ptr<DcmDataset> strict = StrictRead(input);
        if (!strict)
            out << "the router takes it, the toolkit's defaults do not read it all; ";
        else if (Elements(*strict) != Elements(*whole.dataset))
            out << "the toolkit's defaults read " << Elements(*strict) << " elements, the router's settings "
                << Elements(*whole.dataset) << "; ";
    }
    if (walk.Vouches() && whole.result != BoundedDatasetParser::Result::Parsed)
        out << "the walk vouches for it, the read gives " << Name(whole.result) << "; ";
    return out.str();
}

} // namespace ScanDiff
