#pragma once
// A small SCP on the generic base for tests: answers C-ECHO, with switches for the checks and
// for the ways a command loop can end, and bookkeeping the tests look at.

#include "router/scp/DcmBaseSCP.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class TestScp : public DcmBaseSCP {
public:
    // Network and association settings that Init hands to the base.
    std::string aeTitle = "TESTSCP";
    bool plainEnabled = true;
    int port = 0;
    bool tlsEnabled = false;
    int tlsPort = 0;
    uint32_t maxAssociations = 10;
    uint32_t maxPerEntity = 10;
    bool checkImplementationUID = true;
    bool multiThread = true;
    // TLS settings (empty: not set).
    std::string keyFile, certificateFile, keyPassword, cipherSuites = "AES128-SHA:DES-CBC3-SHA";
    std::vector<std::string> trustedFiles;
    int verificationMode = 0;

    // Behaviour.
    OFCondition initResult = EC_Normal;
    std::function<void()> onInit;         // runs inside Init (e.g. blocks)
    std::set<std::string> allowedCallers; // empty: every caller
    std::atomic<bool> serviceAccess{true};
    std::atomic<bool> endLoopAfterFirstEcho{false}; // the loop then ends with a good condition
    int threadStartError = 0;                       // non-zero: the thread start "fails" with it

    // Bookkeeping.
    std::atomic<int> activeLoops{0};
    std::atomic<int> activeLoopsAtExit{-1};
    std::atomic<int> exitCalls{0};
    std::atomic<int> echoes{0};

    OFCondition ReceiveAndHandleCommands(uint32_t number, T_ASC_Association* assoc) override;
    OFCondition NegotiatePresentationContexts(uint32_t number, T_ASC_Association* assoc) override;
    std::string GetRespondingAETitle(uint32_t number, T_ASC_Association* assoc) override;
    OFCondition Init() override;
    OFCondition Exit() override;
    bool CheckCallingAETitle(const char* callingAETitle) override;
    bool CheckCalledAETitle(const char* calledAETitle) override;
    bool CheckServiceAccess(T_ASC_Parameters* params) override;
    void ReportGlobal(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void ReportAssociation(int level, uint32_t number, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    void ReportAssociationRQ(uint32_t number, T_ASC_Parameters* params) override;
    void ReportAssociationAC(uint32_t number, T_ASC_Parameters* params) override;
    void ReportAssociationRJ(uint32_t number, T_ASC_Parameters* params) override;

protected:
    int StartAssociationThread(AssociationThreadNode& node, AssociationThreadArgs* args) override;
};

// Runs an SCP's Run on a thread of its own.
class ScpRunner {
public:
    explicit ScpRunner(DcmBaseSCP& scp);
    ~ScpRunner();
    // Waits until the accept loop runs (networks open).
    bool WaitRunning();
    // Requests the stop and waits for Run to return; the elapsed time in milliseconds.
    long StopAndJoin();
    void Join();
    bool Result() const { return result_; }

private:
    DcmBaseSCP& scp_;
    std::thread thread_;
    std::atomic<bool> result_{false};
};
