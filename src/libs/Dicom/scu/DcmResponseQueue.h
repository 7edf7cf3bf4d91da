#pragma once
// The queue between a relay SCU's producer thread (the outgoing C-FIND or C-MOVE, whose toolkit
// callbacks append one record per response) and the SCP's association thread (which takes the
// records one by one and answers the requester with them).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

template <typename Record>
class DcmResponseQueue {
public:
    DcmResponseQueue() = default;
    DcmResponseQueue(const DcmResponseQueue&) = delete;
    DcmResponseQueue& operator=(const DcmResponseQueue&) = delete;

    // Appends a record and wakes the consumer. Never drops a record.
    void Push(std::unique_ptr<Record> record)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(std::move(record));
        }
        changed_.notify_all();
    }

    // Marks the producer as done (called on every return path of the exchange) and wakes the
    // consumer.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // The oldest record, waiting without limit while the queue is empty and the producer is still
    // working; null once the producer has finished and nothing is queued. The caller owns the
    // record.
    std::unique_ptr<Record> Pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !records_.empty() || finished_; });
        if (records_.empty())
            return nullptr;
        std::unique_ptr<Record> record = std::move(records_.front());
        records_.pop_front();
        return record;
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Record>> records_;
    bool finished_ = false;
};

// Calls Finish on the queue when the scope ends, whichever way it ends.
template <typename Record>
class DcmResponseQueueFinisher {
public:
    explicit DcmResponseQueueFinisher(DcmResponseQueue<Record>& queue) : queue_(queue) {}
    ~DcmResponseQueueFinisher() { queue_.Finish(); }
    DcmResponseQueueFinisher(const DcmResponseQueueFinisher&) = delete;
    DcmResponseQueueFinisher& operator=(const DcmResponseQueueFinisher&) = delete;

private:
    DcmResponseQueue<Record>& queue_;
};
