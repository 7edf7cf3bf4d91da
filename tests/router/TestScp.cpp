/*
 * Implements a test SCP on DcmBaseSCP. Its Init hands the public settings fields to the base, it
 * accepts only Verification contexts, and it answers C-ECHO requests in a loop until a receive or
 * send fails, a non-echo command arrives, or the first echo when endLoopAfterFirstEcho is set. The
 * check and thread-start overrides return the switch fields as they stand, so tests steer
 * acceptance and failures from outside. The bookkeeping fields are atomics because command loops
 * run on association threads while tests read them. ScpRunner runs Run on its own thread, and its
 * destructor requests a stop and joins if the thread is still joinable.
 */
#include "TestScp.h"

#include "common/RouterLog.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstdarg>

namespace {

// Writes through the router logger only when the logger is enabled for the level. The int level is
// cast straight to OFLogger's LogLevel, so callers must pass values of that enumeration. The
// recorded position is always this file and line, not the caller's.
void Log(int level, const std::string& text)
{
    OFLogger& logger = RouterLogger();
    const auto ll = static_cast<OFLogger::LogLevel>(level);
    if (logger.isEnabledFor(ll))
        logger.forcedLog(ll, text.c_str(), __FILE__, __LINE__);
}

} // namespace

OFCondition TestScp::Init()
{
    SetNetworkParameters(aeTitle.c_str(), plainEnabled, port, tlsEnabled, tlsPort);
    SetAssociationParameters(30, 16384, checkImplementationUID, multiThread, maxAssociations, maxPerEntity);
    // Empty strings become null, so the base sees an unset TLS option rather than an empty path or
    // password. The pointers refer to the member strings, which outlive the call.
    auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    SetTLSParameters(text(keyFile), text(certificateFile), text(keyPassword), nullptr, trustedFiles, text(cipherSuites),
                     nullptr, nullptr, verificationMode, nullptr);
    // Runs after every parameter is set and before initResult is read, so a test can block here to
    // keep Init in progress or change initResult before it is returned.
    if (onInit)
        onInit();
    return initResult;
}

OFCondition TestScp::Exit()
{
    // Snapshot of the command loops still running when the base calls Exit; -1 means Exit has not
    // run. It is stored before exitCalls is incremented, so a test that sees exitCalls non-zero
    // reads this call's snapshot.
    activeLoopsAtExit = activeLoops.load();
    ++exitCalls;
    return EC_Normal;
}

OFCondition TestScp::ReceiveAndHandleCommands(uint32_t, T_ASC_Association* assoc)
{
    // Scope guard that counts this loop in activeLoops for its whole run and decrements it on
    // every return path, the error returns included.
    struct Active {
        std::atomic<int>& n;
        explicit Active(std::atomic<int>& c) : n(c) { ++n; }
        ~Active() { --n; }
    } active(activeLoops);
    for (;;) {
        T_DIMSE_Message message;
        T_ASC_PresentationContextID presentationId = 0;
        // Blocking receive without a timeout; the loop ends only through the returns below, for
        // example when a release or abort from the peer makes the receive report a bad condition.
        OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presentationId, &message, nullptr);
        if (cond.bad())
            return cond;
        // Any command other than C-ECHO ends the loop with DIMSE_BADCOMMANDTYPE and is never
        // answered.
        if (message.CommandField != DIMSE_C_ECHO_RQ)
            return DIMSE_BADCOMMANDTYPE;
        cond = DIMSE_sendEchoResponse(assoc, presentationId, &message.msg.CEchoRQ, STATUS_Success, nullptr);
        if (cond.bad())
            return cond;
        // Counted only after the response was sent successfully.
        ++echoes;
        // Read on each pass, so a test may switch it on while the loop waits in the receive.
        if (endLoopAfterFirstEcho)
            return EC_Normal;
    }
}

OFCondition TestScp::NegotiatePresentationContexts(uint32_t, T_ASC_Association* assoc)
{
    // Only the Verification SOP class is offered. Explicit VR is listed before implicit VR as the
    // preferred order for picking each context's syntax.
    const char* abstractSyntaxes[] = {UID_VerificationSOPClass};
    const char* transferSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax};
    return ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, abstractSyntaxes, 1, transferSyntaxes, 2);
}

std::string TestScp::GetRespondingAETitle(uint32_t, T_ASC_Association*)
{
    return GetAETitle();
}

bool TestScp::CheckCallingAETitle(const char* callingAETitle)
{
    // An empty set admits every caller; otherwise the calling title must equal an entry exactly,
    // as std::string comparison is case-sensitive.
    return allowedCallers.empty() || allowedCallers.count(callingAETitle) > 0;
}

bool TestScp::CheckCalledAETitle(const char* calledAETitle)
{
    return GetAETitle() == calledAETitle;
}

bool TestScp::CheckServiceAccess(T_ASC_Parameters*)
{
    return serviceAccess;
}

void TestScp::ReportGlobal(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments are formatted once into a string before va_end, then logged with the SCP
    // prefix.
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Log(level, "SCP: " + text);
}

void TestScp::ReportAssociation(int level, uint32_t number, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    // The prefix carries the association number; number 3 gives "SCP-3: " before the text.
    Log(level, "SCP-" + std::to_string(number) + ": " + text);
}

void TestScp::ReportAssociationRQ(uint32_t number, T_ASC_Parameters*)
{
    // Logs only a short debug marker; the association parameters are not dumped.
    Log(kDebug, "SCP-" + std::to_string(number) + ": RQ");
}

void TestScp::ReportAssociationAC(uint32_t number, T_ASC_Parameters*)
{
    Log(kDebug, "SCP-" + std::to_string(number) + ": AC");
}

void TestScp::ReportAssociationRJ(uint32_t number, T_ASC_Parameters*)
{
    Log(kDebug, "SCP-" + std::to_string(number) + ": RJ");
}

int TestScp::StartAssociationThread(AssociationThreadNode& node, AssociationThreadArgs* args)
{
    // A non-zero threadStartError is returned without starting a thread, so tests can drive the
    // base's handling of a failed start; zero defers to the base.
    if (threadStartError != 0)
        return threadStartError;
    return DcmBaseSCP::StartAssociationThread(node, args);
}

ScpRunner::ScpRunner(DcmBaseSCP& scp) : scp_(scp)
{
    // Run starts at construction and its result is stored atomically for Result. The referenced
    // SCP must outlive the runner, because the thread uses it until it is joined.
    thread_ = std::thread([this] { result_ = scp_.Run(); });
}

ScpRunner::~ScpRunner()
{
    // Only a thread that is still joinable gets a stop request; after StopAndJoin or Join the
    // destructor does nothing.
    if (thread_.joinable()) {
        scp_.RequestStop();
        thread_.join();
    }
}

bool ScpRunner::WaitRunning()
{
    // Looking at the flag, not probing the port: a probe would count as an association request.
    return TestSupport::WaitUntil([this] { return scp_.IsRunning(); }, std::chrono::seconds(10),
                                  std::chrono::milliseconds(5));
}

long ScpRunner::StopAndJoin()
{
    // Timing starts before RequestStop, so the result covers both the stop request and the wait
    // for Run to return.
    const auto start = std::chrono::steady_clock::now();
    scp_.RequestStop();
    Join();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void ScpRunner::Join()
{
    // The joinable check makes repeated Join calls and a later destructor harmless.
    if (thread_.joinable())
        thread_.join();
}
