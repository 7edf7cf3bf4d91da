// The memory budget for received data: what accounts take, wait for and give back, and what the
// parser of a received dataset takes from it (its buffers, a deflated dataset's inflated bytes,
// the toolkit's dataset and the elements it builds), so that a dataset with no room is refused.

#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/ReceiveBudget.h"

#include "support/DicomFiles.h"
#include "support/RawDeflate.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include <zlib.h>

#include <atomic>
#include <functional>
#include <thread>

using Dicom::BoundedDatasetParser;
using Dicom::ReceiveBudget;
using namespace std::chrono_literals;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Waits until `count` Takes wait on the budget.
void WaitForWaiters(const ReceiveBudget& budget, int count)
{
    while (budget.Waiting() < count)
        std::this_thread::sleep_for(1ms);
}

} // namespace

TEST(ReceiveBudget, AccountsTakeWithinTheLimitAndGiveBack)
{
    enum Op { Take, Give, Settle };
    struct Step {
        int account;
        Op op;
        size_t bytes;
        bool taken; // Take only
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t inUse;    // after the steps
        const char* why; // the last refusal's words
    };
    // A wait would hang the test: a budget whose waits last an hour shows that these refusals
    // come at once.
    const Case cases[] = {
        {"up to the limit", {{0, Take, 40, true}, {1, Take, 60, true}}, 100, ""},
        {"given back, taken again", {{0, Take, 80, true}, {0, Give, 50, false}, {1, Take, 70, true}}, 100, ""},
        {"larger than the budget on its own",
         {{0, Take, 101, false}},
         0,
         "larger than the memory budget for received data of 100 bytes"},
        {"what the account holds counts towards its object",
         {{0, Take, 60, true}, {0, Take, 41, false}},
         60,
         "larger than the memory budget for received data of 100 bytes"},
        {"full, and the holder done with its object: nothing to wait for",
         {{0, Take, 90, true}, {0, Settle, 90, false}, {1, Take, 20, false}},
         90,
         "memory budget for received data of 100 bytes taken up by other objects"},
        {"settling keeps only what is asked", {{0, Take, 70, true}, {0, Settle, 20, false}}, 20, ""},
        {"a settled account takes again", {{0, Take, 70, true}, {0, Settle, 0, false}, {0, Take, 100, true}}, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBudget budget(100, std::chrono::hours(1));
        {
            ReceiveBudget::Account accounts[2] = {ReceiveBudget::Account(budget), ReceiveBudget::Account(budget)};
            std::string why;
            for (const Step& step : c.steps) {
                ReceiveBudget::Account& account = accounts[step.account];
                switch (step.op) {
                case Take:
                    EXPECT_EQ(account.Take(step.bytes), step.taken) << step.bytes;
                    if (!step.taken)
                        why = account.Why();
                    break;
                case Give: account.Give(step.bytes); break;
                case Settle: account.Settle(step.bytes); break;
                }
            }
            EXPECT_EQ(budget.InUse(), c.inUse);
            EXPECT_EQ(accounts[0].Held() + accounts[1].Held(), c.inUse);
            EXPECT_EQ(why, c.why);
        }
        // Accounts give back all they hold when they go.
        EXPECT_EQ(budget.InUse(), 0u);
    }
}

TEST(ReceiveBudget, LargeBuffersAreFreedBetweenObjectsAndSmallOnesKept)
{
    ReceiveBudget budget(64 * kMiB);
    ReceiveBudget::Account account(budget);
    for (const size_t capacity : {size_t(64) << 10, ReceiveBudget::kKeptBetweenObjects, 2 * kMiB}) {
        SCOPED_TRACE(capacity);
        std::vector<unsigned char> buffer;
        ASSERT_TRUE(account.Take(capacity));
        buffer.reserve(capacity);
        account.Shrink(buffer);
        account.Settle(buffer.capacity());
        const bool kept = capacity <= ReceiveBudget::kKeptBetweenObjects;
        EXPECT_EQ(buffer.capacity(), kept ? capacity : 0u);
        EXPECT_EQ(budget.InUse(), kept ? capacity : 0u);
        account.Settle(0);
    }
}

TEST(ReceiveBudget, AnObjectWaitsForAnotherToGiveBack)
{
    ReceiveBudget budget(100, std::chrono::hours(1));
    ReceiveBudget::Account first(budget), second(budget);
    ASSERT_TRUE(first.Take(80));
    std::atomic<bool> taken{false};
    std::thread waiter([&] { taken = second.Take(50); });
    WaitForWaiters(budget, 1);
    // Giving back too little lets it wait on; enough lets it go on.
    first.Give(10);
    EXPECT_EQ(budget.Waiting(), 1);
    first.Give(30);
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget.InUse(), 90u);
}

TEST(ReceiveBudget, AWaitingObjectIsNotOvertaken)
{
    ReceiveBudget budget(100, std::chrono::hours(1));
    ReceiveBudget::Account holder(budget), earlier(budget), later(budget);
    ASSERT_TRUE(holder.Take(60));
    std::atomic<bool> earlierTaken{false}, laterTaken{false};
    std::thread first([&] { earlierTaken = earlier.Take(50); });
    WaitForWaiters(budget, 1);
    // 40 are free, but the earlier object waits for 50: the later one waits behind it.
    std::thread second([&] { laterTaken = later.Take(30); });
    WaitForWaiters(budget, 2);
    holder.Give(20);
    first.join();
    EXPECT_TRUE(earlierTaken);
    EXPECT_EQ(budget.Waiting(), 1);
    holder.Settle(0);
    second.join();
    EXPECT_TRUE(laterTaken);
    EXPECT_EQ(budget.InUse(), 80u);
}

TEST(ReceiveBudget, ObjectsThatWaitForEachOtherDoNotDeadlock)
{
    // Each holds part of the budget and needs more, and nothing else is in flight: the object
    // that began later gives way (whichever asked last), and once it has given back what it
    // holds, the earlier one goes on.
    for (const bool laterAsksLast : {true, false}) {
        SCOPED_TRACE(laterAsksLast ? "the later object asks last" : "the earlier object asks last");
        ReceiveBudget budget(100, std::chrono::hours(1));
        ReceiveBudget::Account earlier(budget), later(budget);
        ASSERT_TRUE(earlier.Take(60));
        ASSERT_TRUE(later.Take(40));
        std::atomic<bool> earlierTaken{false}, laterTaken{true};
        auto earlierAsks = [&] { earlierTaken = earlier.Take(30); };
        auto laterAsks = [&] {
            laterTaken = later.Take(30);
            if (!laterTaken)
                later.Settle(0); // its object refused, its memory freed
        };
        std::thread waiter(laterAsksLast ? std::function<void()>(earlierAsks) : std::function<void()>(laterAsks));
        WaitForWaiters(budget, 1);
        if (laterAsksLast)
            laterAsks();
        else
            earlierAsks();
        waiter.join();
        EXPECT_TRUE(earlierTaken);
        EXPECT_FALSE(laterTaken);
        EXPECT_EQ(later.Why(), "memory budget for received data of 100 bytes taken up by other objects");
        EXPECT_EQ(budget.InUse(), 90u);
    }
}

TEST(ReceiveBudget, AWaitThatRunsOutIsRefused)
{
    ReceiveBudget budget(100, 50ms);
    ReceiveBudget::Account holder(budget), late(budget);
    ASSERT_TRUE(holder.Take(80)); // in flight, and never gives back
    EXPECT_FALSE(late.Take(50));
    EXPECT_EQ(late.Why(), "memory budget for received data of 100 bytes taken up by other objects, waited 0 s");
    EXPECT_EQ(budget.InUse(), 80u);
}

TEST(ReceiveBudget, SizesAndDefaults)
{
    const struct {
        const char* text;
        std::optional<size_t> size;
    } sizes[] = {
        {"1048576", 1048576},
        {"512K", 512 << 10},
        {"64M", 64 * kMiB},
        {"2g", size_t(2) << 30},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-5M", std::nullopt},
        {"64MB", std::nullopt},
        {"M", std::nullopt},
        {"12.5M", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"17179869184G", std::nullopt},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(ReceiveBudget::ParseSize(s.text), s.size) << s.text;

    const struct {
        size_t memory;
        size_t limit;
    } defaults[] = {
        {24576 * kMiB, 6144 * kMiB},         // a quarter
        {24103 * kMiB + 12345, 6025 * kMiB}, // in whole MiB
        {1024 * kMiB, 256 * kMiB},
        {512 * kMiB, 256 * kMiB}, // at least 256 MiB
        {256 * kMiB, 128 * kMiB}, // but no more than half
        {0, 1024 * kMiB},         // not known
    };
    for (const auto& d : defaults)
        EXPECT_EQ(ReceiveBudget::DefaultLimit(d.memory), d.limit) << d.memory;
    EXPECT_GT(ReceiveBudget::MachineMemory(), 0u);
}

// ---- the parser's share ------------------------------------------------------------------------

namespace {

using Bytes = std::vector<uint8_t>;

// A Secondary Capture object with a value of `pixels` bytes and `extra` small elements.
Bytes Object(size_t pixels, int extra = 0)
{
    TestSupport::DatasetEncoder e;
    e.Element(0x0008, 0x0016, "UI", std::string(UID_SecondaryCaptureImageStorage) + '\0')
        .Element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143.48.10");
    for (int i = 0; i < extra; ++i)
        e.Element(static_cast<uint16_t>(0x1000 + 2 * (i / 0xFF00)), static_cast<uint16_t>(0x0100 + i % 0xFF00), "US",
                  std::string(2, '\1'));
    if (pixels > 0)
        e.Element(0x7FE0, 0x0010, "OB", std::string(pixels, '\0'));
    return e.bytes;
}

} // namespace

TEST(ReceiveBudget, TheParserTakesWhatItHoldsAndRefusesWhatHasNoRoom)
{
    struct Case {
        const char* name;
        Bytes bytes;
        E_TransferSyntax syntax;
        size_t limit;
        bool parsed;
    };
    const Bytes small = Object(1 * kMiB);
    const Case cases[] = {
        {"buffer and dataset within the budget", small, EXS_LittleEndianExplicit, 8 * kMiB, true},
        // The gathered bytes and the toolkit's copy of them do not fit together.
        {"buffer and dataset past the budget", Object(3 * kMiB), EXS_LittleEndianExplicit, 6 * kMiB, false},
        {"gathered bytes past the budget", Object(12 * kMiB), EXS_LittleEndianExplicit, 8 * kMiB, false},
        // Two megabytes of little elements become some fifty of the toolkit's.
        {"small elements within the budget", Object(0, 100000), EXS_LittleEndianExplicit, 64 * kMiB, true},
        {"small elements past the budget", Object(0, 200000), EXS_LittleEndianExplicit, 16 * kMiB, false},
        {"deflated, inflating within the budget", TestSupport::RawDeflate(Object(1 * kMiB), Z_BEST_SPEED, true),
         EXS_DeflatedLittleEndianExplicit, 8 * kMiB, true},
        // A few kilobytes that inflate far past the budget, below the bound of one object.
        {"deflated, inflating past the budget", TestSupport::RawDeflate(Object(64 * kMiB), Z_BEST_SPEED, true),
         EXS_DeflatedLittleEndianExplicit, 16 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBudget budget(c.limit, 0ms);
        ReceiveBudget::Account account(budget);
        std::vector<unsigned char> buffer;
        {
            BoundedDatasetParser parser(c.syntax, Dicom::kMaxSequenceNesting, &buffer, false, &account);
            const size_t pdv = 16372;
            for (size_t at = 0; at < c.bytes.size(); at += pdv)
                parser.Stream().write(c.bytes.data() + at,
                                      static_cast<offile_off_t>(std::min(pdv, c.bytes.size() - at)));
            const BoundedDatasetParser::Result result = parser.Finish();
            EXPECT_EQ(parser.OverBudget(), !c.parsed);
            if (!c.parsed) {
                EXPECT_EQ(result, BoundedDatasetParser::Result::Malformed);
                EXPECT_NE(std::string(parser.ParseError().text()).find("memory budget for received data"),
                          std::string::npos)
                    << parser.ParseError().text();
                // Nothing of it is held.
                EXPECT_EQ(buffer.capacity(), 0u);
                EXPECT_EQ(account.Held(), 0u);
                continue;
            }
            ASSERT_EQ(result, BoundedDatasetParser::Result::Parsed);
            const std::unique_ptr<DcmDataset> dataset = parser.Release();
            ASSERT_NE(dataset, nullptr);
            // The buffer (a deflated object's is empty) and at least the dataset's values.
            const size_t values = c.syntax == EXS_DeflatedLittleEndianExplicit ? 1 * kMiB : c.bytes.size();
            EXPECT_GE(account.Held(), buffer.capacity() + values);
            EXPECT_EQ(budget.InUse(), account.Held());
        }
        // The parser gone, the dataset with it: settled, the account holds only the buffer.
        account.Settle(buffer.capacity());
        EXPECT_EQ(budget.InUse(), buffer.capacity());
    }
}
