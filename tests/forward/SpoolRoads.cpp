/*
 * Supplies the spool road tests: RoadName names each test instance, EncodeAsSent re-encodes a
 * dataset in the syntax it was read in, and Arrival keeps those bytes only on the byte road.
 */
#include "SpoolRoads.h"

#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <gtest/gtest.h>

namespace ForwardTest {

std::string RoadName(Road road)
{
    return road == Road::Bytes ? "Bytes" : "Dataset";
}

std::vector<unsigned char> EncodeAsSent(DcmDataset& dataset)
{
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    std::vector<unsigned char> encoded;
    std::vector<unsigned char> buffer(64 * 1024);
    DcmOutputBufferStream stream(buffer.data(), buffer.size());
    dataset.transferInit();
    OFCondition cond;
    // The 64 KiB buffer can fill before the dataset is written out; EC_StreamNotifyClient means
    // drain it and write again, so each pass appends what it flushed.
    do {
        cond = dataset.write(stream, xfer, EET_UndefinedLength, nullptr);
        if (cond.good())
            stream.flush();
        void* data = nullptr;
        offile_off_t length = 0;
        stream.flushBuffer(data, length);
        const auto* bytes = static_cast<const unsigned char*>(data);
        encoded.insert(encoded.end(), bytes, bytes + length);
    } while (cond == EC_StreamNotifyClient);
    dataset.transferEnd();
    EXPECT_TRUE(cond.good()) << cond.text();
    return encoded;
}

Arrival::Arrival(DcmDataset* dataset, Road road) : dataset_(dataset)
{
    if (road != Road::Bytes || dataset == nullptr)
        return;
    const E_TransferSyntax xfer = dataset->getOriginalXfer();
    // A deflated or unknown syntax leaves bytes_ empty, so such an object goes by its dataset.
    if (xfer != EXS_Unknown && DcmXfer(xfer).getStreamCompression() == ESC_none)
        bytes_ = EncodeAsSent(*dataset);
}

} // namespace ForwardTest
