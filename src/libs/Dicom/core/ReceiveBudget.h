#pragma once
// ReceiveBudget: one bound on the received data the process holds in memory at once, over all
// associations: the bytes of objects as they are gathered, what a deflated object inflates to,
// and the toolkit's dataset when one is read. Without it every association may hold one or two
// times its object and a deflated object up to the inflation bound, so that a few peers sending
// large objects at once take the machine's memory, and the kernel ends the router with every
// association in flight.
//
// Each association (each receive of an identifier) has an Account. Memory is taken from the
// budget before it is allocated (Take), given back when it is freed (Give), and when the object
// is done the account settles (Settle): it keeps at most a small buffer for the next object.
// Nothing is taken on credit: a Take that does not fit waits while objects of other accounts are
// in flight (they give their memory back when they are done), and later objects do not overtake
// it. It is refused when waiting cannot help: the object alone is larger than the budget, the wait
// ran out, or every object in flight waits (then the one that began last gives way, so that what
// it holds lets the others go on). The caller then refuses the object.
//
// Accounts are used on one thread each; the budget is shared by all of them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Dicom {

class ReceiveBudget {
public:
    // How long a Take waits at most for others to give memory back. A sender whose object waits
    // is held up as long (its data waits in the network): well below the toolkit's 60 s bound on
    // sending.
    static constexpr std::chrono::milliseconds kLongestWait{15000};
    // What an account may keep between two objects: the buffer that ordinary objects are
    // gathered in, so that it is not made anew for each of them (larger buffers are freed).
    static constexpr size_t kKeptBetweenObjects = size_t(1) << 20;

    explicit ReceiveBudget(size_t limit, std::chrono::milliseconds longestWait = kLongestWait);
    ReceiveBudget(const ReceiveBudget&) = delete;
    ReceiveBudget& operator=(const ReceiveBudget&) = delete;

    // The process's budget: DefaultLimit(MachineMemory()) until SetLimit.
    static ReceiveBudget& Process();

    // Sets the limit (at start-up, before any account takes from it).
    void SetLimit(size_t limit);
    size_t Limit() const;
    // What the accounts hold now.
    size_t InUse() const;
    // How many Takes wait now.
    int Waiting() const;

    // Makes the allocator take blocks of kKeptBetweenObjects and more from the system and give
    // them back when they are freed, so that what the budget counts as given back is: left to
    // itself, the allocator keeps such blocks for the thread that freed them, and a process whose
    // threads took turns with large objects holds the sum of their peaks. Call once at start-up.
    static void GiveLargeBlocksBackToTheSystem();
    // The memory the process may use: the machine's physical memory, or its control group's
    // limit when that is lower (0 when neither is known).
    static size_t MachineMemory();
    // The default limit for a machine with this much memory: a quarter of it, but at least
    // 256 MiB (at most half of it), in whole MiB; 1 GiB when the memory is not known.
    static size_t DefaultLimit(size_t machineMemory);
    // A size in bytes: digits, optionally followed by K, M or G (KiB, MiB, GiB); none when the
    // text is no such size, is 0 or does not fit.
    static std::optional<size_t> ParseSize(std::string_view text);
    // A size in words: "64 MiB" (whole MiB), else "12345 bytes".
    static std::string SizeText(size_t bytes);

    class Account {
    public:
        explicit Account(ReceiveBudget& budget = ReceiveBudget::Process());
        // Gives back all it holds.
        ~Account();
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;

        // Takes `bytes` more before they are allocated; may wait (see above). False when refused:
        // nothing was taken and Why() says why.
        bool Take(size_t bytes);
        // Gives back bytes that were freed.
        void Give(size_t bytes);
        // Frees `buffer` (and gives its capacity back) when it is larger than what is kept between
        // objects; a smaller one stays as it is.
        void Shrink(std::vector<unsigned char>& buffer);
        // The object is done (its dataset and scratch freed): gives back all but `keep` bytes,
        // the capacity of the buffer kept for the next object.
        void Settle(size_t keep = 0);

        size_t Held() const { return held_; }
        const std::string& Why() const { return why_; }

    private:
        ReceiveBudget& budget_;
        size_t held_ = 0;
        bool busy_ = false;   // an object in flight: from its first Take to Settle
        uint64_t ticket_ = 0; // its object's place in the order objects began in
        std::string why_;
    };

private:
    friend class Account;
    // Lowers inUse_ (lock held); true when the memory freed since the last trim is worth
    // returning to the system.
    bool Release(size_t bytes);
    static void Trim();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t limit_;
    std::chrono::milliseconds longestWait_;
    size_t inUse_ = 0;
    // Accounts with an object in flight that are not waiting: those that may give memory back.
    int flying_ = 0;
    // The Takes that wait, by their object's ticket (the order objects began in): what each needs.
    std::map<uint64_t, size_t> waiters_;
    uint64_t tickets_ = 0;
    // The most held since memory was last returned to the system.
    size_t mark_ = 0;
};

} // namespace Dicom
