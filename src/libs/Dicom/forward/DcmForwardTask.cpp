/*
 * Runs one forward task. AddFile collects paths and their SOP-class entries under a mutex, and
 * Launch or Send runs Attempt either inline or through Start, whose thread enters Run. Attempt
 * opens a DcmForwardScu association and sends each file not yet delivered. SetReady moves New to
 * Ready, SetStarted moves to Sending, and SetFailed or SetFinished move to Failed or Done.
 * SetFailed counts attempts and sets the steady-clock time that ReadyForRestart waits for.
 * delivered_ persists across attempts, so a retry resends only what is missing.
 */
#include "Dicom/forward/DcmForwardTask.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/config/DcmEntities.h"
#include "Dicom/forward/DcmForwardScu.h"
#include "common/DcmStatus.h"
#include "common/RouterLog.h"

namespace Dicom {

namespace {

// Milliseconds on the monotonic clock: waits are not disturbed by changes of the wall clock.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The local wall-clock time `seconds` from now, as "%H:%M:%S".
std::string LocalClockText(int seconds)
{
    // localtime_r is the reentrant form, so concurrent tasks do not share a static tm; a failed
    // conversion yields a placeholder instead of an empty string.
    const std::time_t time = std::time(nullptr) + seconds;
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return "??:??:??";
    char text[16];
    // Sixteen bytes hold the eight characters of HH:MM:SS plus the terminator.
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The status block's forward counters show this attempt as active (the monitor's Forward lamp)
// for as long as the object lives.
class ActiveForward {
public:
    // A null status makes both the constructor and the destructor do nothing.
    explicit ActiveForward(DcmStatus* status) : status_(status)
    {
        if (status_ != nullptr)
            status_->SetActive(DcmStatus::ServiceForward, true);
    }
    ~ActiveForward()
    {
        if (status_ != nullptr)
            status_->SetActive(DcmStatus::ServiceForward, false);
    }
    // Copying is deleted so each object switches the flag on exactly once and off exactly once.
    ActiveForward(const ActiveForward&) = delete;
    ActiveForward& operator=(const ActiveForward&) = delete;

private:
    DcmStatus* status_;
};

} // namespace

// nextTry_ starts at now, so a new task is ready at once; retries_ and waitTime_ keep their
// defaults when configuration is null.
DcmForwardTask::DcmForwardTask(DcmConfiguration* configuration, DcmStatus* status, const std::string& callingAETitle,
                               const std::string& destination, const std::string& name)
    : configuration_(configuration), status_(status), name_(name), callingAETitle_(callingAETitle),
      destination_(destination), nextTry_(NowMs())
{
    if (configuration != nullptr) {
        retries_ = configuration->retries;
        waitTime_ = configuration->waittime;
    }
}

DcmForwardTask::~DcmForwardTask()
{
    // The thread uses the members below: it must end before they go.
    Join();
}

void DcmForwardTask::AddFile(const std::string& path, const std::string& sopClassUid,
                             const std::string& transferSyntaxUid, int bitsStored)
{
    // files_ is a set, so a path added twice is kept once; an empty SOP class adds no entry, but
    // the file is still queued.
    std::lock_guard<std::mutex> lock(mutex_);
    files_.insert(path);
    if (!sopClassUid.empty())
        sopClasses_.Add(sopClassUid, transferSyntaxUid, bitsStored);
}

void DcmForwardTask::SetReady()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a new task becomes ready; Sending, Failed and Done are left as they are.
    if (state_ == StateNew)
        state_ = StateReady;
}

int DcmForwardTask::GetState() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

int DcmForwardTask::GetAttempts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
}

std::set<std::string> DcmForwardTask::GetDelivered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

size_t DcmForwardTask::UndeliveredCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every delivered path comes from files_, so the difference is the number still to send.
    return files_.size() - delivered_.size();
}

void DcmForwardTask::SetStarted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    OFLOG_DEBUG(RouterLogger(), "FORWARD-" << name_ << ": Start forward task (destination: " << destination_ << ")");
    state_ = StateSending;
}

void DcmForwardTask::SetFailed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++attempts_;
    // The next try is waitTime_ seconds ahead on the steady clock, e.g. a waittime of 30 puts
    // nextTry_ 30000 ms ahead; it is set even when the task ends.
    nextTry_ = NowMs() + static_cast<std::int64_t>(waitTime_) * 1000;
    // With retries_ 3, attempts 1 and 2 leave the task Failed and the third makes it Done; with 0
    // or 1 the first failure is final.
    if (attempts_ < retries_) {
        state_ = StateFailed;
        OFLOG_INFO(RouterLogger(),
                   "FORWARD-" << name_ << ": Forward failed (next try at " << LocalClockText(waitTime_) << ")");
        return;
    }
    state_ = StateDone;
    OFLOG_INFO(RouterLogger(), "FORWARD-" << name_ << ": Forward failed (max number of retries reached - aborted)");
    const size_t undelivered = files_.size() - delivered_.size();
    if (undelivered > 0)
        OFLOG_ERROR(RouterLogger(),
                    "FORWARD-" << name_ << ": " << undelivered << " file(s) not delivered to '" << destination_ << "'");
    // Adds one forward error per undelivered file; with none left, nothing is counted.
    CountError(static_cast<int>(undelivered));
}

void DcmForwardTask::SetFinished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    OFLOG_INFO(RouterLogger(), "FORWARD-" << name_ << ": Forward task finished (destination: " << destination_ << ")");
    state_ = StateDone;
}

bool DcmForwardTask::ReadyForRestart() const
{
    // nextTry_ is read atomically without the mutex; GetAttempts takes the mutex only for the log
    // line.
    if (NowMs() < nextTry_.load())
        return false;
    // Logs the number of the coming attempt, attempts_ + 1, out of retries_.
    OFLOG_TRACE(RouterLogger(), "FORWARD-" << name_ << ": Forward task ready for restart (" << (GetAttempts() + 1)
                                           << " of " << retries_ << ")");
    return true;
}

void DcmForwardTask::Launch(bool threaded)
{
    // The state becomes Sending before Attempt runs or the thread starts, so GetState reports it
    // right away.
    SetStarted();
    if (!threaded) {
        Attempt();
        return;
    }
    try {
        Start();
    } catch (const std::system_error& error) {
        OFLOG_ERROR(RouterLogger(),
                    "FORWARD-" << name_ << ": Can not start forward task thread (" << error.what() << ")");
        SetFailed();
    }
}

void DcmForwardTask::Send()
{
    SetStarted();
    Attempt();
}

void DcmForwardTask::Run()
{
    LogThreadCleanup cleanup;
    try {
        Attempt();
    } catch (...) {
        // Attempt catches everything itself; this is the last guard of the thread.
        OFLOG_ERROR(RouterLogger(), "FORWARD-" << name_ << ": Exception while processing forward task (unknown)");
        SetFailed();
    }
}

void DcmForwardTask::CountError(int times)
{
    if (status_ == nullptr)
        return;
    // One status call per error, so n undelivered files raise the error counter by n.
    for (int i = 0; i < times; ++i)
        status_->CountError(DcmStatus::ServiceForward);
}

void DcmForwardTask::CountTransfer()
{
    if (status_ != nullptr)
        status_->CountTransfer(DcmStatus::ServiceForward);
}

void DcmForwardTask::Attempt()
{
    // The forward service stays marked active for the whole attempt, early failures included; the
    // mark is cleared when Attempt returns or throws.
    const ActiveForward active(status_);
    const std::string prefix = "FORWARD-" + name_ + ": ";
    OFLogger& logger = RouterLogger();
    auto fail = [&](const char* reason) {
        OFLOG_ERROR(logger, prefix << "Failed to process forward task (" << reason << ")");
        SetFailed();
    };
    // Each failed precondition counts as a failed attempt, so a misconfigured task also ends after
    // retries_ attempts.
    if (configuration_ == nullptr)
        return fail("configuration not available");
    if (callingAETitle_.empty() || destination_.empty())
        return fail("invalid aets");
    if (files_.empty())
        return fail("no data to send");
    if (sopClasses_.empty())
        return fail("SOP Class UIDs unknown");
    DcmEntity entity;
    // The destination is looked up by name and copied into entity, which InitForward copies again.
    if (!configuration_->entities.FindEntity(destination_, entity)) {
        OFLOG_ERROR(logger, prefix << "Failed to process forward task (unknown destination '" << destination_ << "')");
        SetFailed();
        return;
    }

    try {
        OFLOG_TRACE(logger, prefix << "Init forward scu");
        DcmForwardScu scu(name_);
        // With AE mapping enabled, the mapping's entry for the configured calling title is used
        // instead.
        const std::string calling =
            configuration_->enableaemapping ? configuration_->aemapping.GetEntry(callingAETitle_) : callingAETitle_;
        OFCondition cond = scu.InitForward(
            &configuration_->codecparams, calling, &entity, configuration_->trustedcertificatedir,
            configuration_->trustedcertfiles, configuration_->cyphersuites, configuration_->readseedfile,
            configuration_->writeseedfile, sopClasses_, static_cast<unsigned long>(configuration_->maxpdu),
            configuration_->acsetimeout, configuration_->dimsetimeout);
        // An unreachable destination fails the whole attempt; no file is counted as an error here.
        if (cond.bad()) {
            OFLOG_ERROR(logger, prefix << "Failed to process forward task (destination not reachable)");
            SetFailed();
            return;
        }

        // The snapshot is taken once; files delivered in earlier attempts are skipped.
        const std::set<std::string> alreadyDelivered = GetDelivered();
        OFCondition exchange = EC_Normal; // the failure that ended the association, if any
        for (const std::string& path : files_) {
            if (alreadyDelivered.count(path) != 0)
                continue;
            DcmFileFormat file;
            cond = file.loadFile(path.c_str());
            // A file that cannot be loaded is counted and skipped; it stays undelivered while the
            // association carries on.
            if (cond.bad()) {
                OFLOG_ERROR(logger, prefix << "Failed to load file '" << path << "' (" << cond.text() << ")");
                CountError();
                continue;
            }
            cond = scu.Forward(file.getDataset());
            if (cond.good()) {
                {
                    // Taken under the mutex because GetDelivered and UndeliveredCount read
                    // delivered_ under the same lock.
                    std::lock_guard<std::mutex> lock(mutex_);
                    delivered_.insert(path);
                }
                const std::string& sentAs = scu.SentSopInstanceUid();
                // The spool file name is compared with the UID it was sent under, and the UID is
                // logged only when the two differ.
                if (sentAs == std::filesystem::path(path).filename().string())
                    OFLOG_DEBUG(logger, prefix << "File '" << path << "' transferred");
                else
                    OFLOG_DEBUG(logger, prefix << "File '" << path << "' transferred as " << sentAs);
                CountTransfer();
                // The callback runs inside Attempt after counting, with the path and the SOP
                // Instance UID the file was sent under.
                if (deliveredCallback_)
                    deliveredCallback_(*this, path, sentAs);
                continue;
            }
            OFLOG_ERROR(logger, prefix << "Failed to send data of file '" << path << "' (" << cond.text() << ")");
            CountError();
            // A refused dataset keeps the loop going; only a failed exchange stops it, and the
            // remaining files are left for the next attempt.
            if (!scu.IsAssociationUsable()) {
                exchange = cond;
                break;
            }
        }

        OFLOG_TRACE(logger, prefix << "Close association of forward scu");
        // Refused files leave the association intact: it is released in order.
        scu.CloseAssociation(exchange);
        // Any file left over, whether refused, unloadable or not reached, fails the attempt so it
        // is retried; when every file is delivered, the task finishes.
        if (UndeliveredCount() == 0)
            SetFinished();
        else
            SetFailed();
    } catch (const std::exception& error) {
        // The SCU's destructor has already run by this point and closed any association still
        // open.
        OFLOG_ERROR(logger, prefix << "Exception while processing forward task (" << error.what() << ")");
        SetFailed();
    }
}

} // namespace Dicom
