// VedAzorivScp: the command loop of an accepted association and the report operations.

#include "router/routing/VedAzorivScp.h"

#include "common/RouterLog.h"
#include "router/routing/StoreContext.h"

#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>

#include <cstdarg>

namespace {

// Gives, for association 7, "SCP-7: ". The command loop, ReportAssociation and DumpParameters all
// use it, so every line about one association carries the same tag.
std::string AssociationPrefix(AssociationNumber number)
{
    return "SCP-" + std::to_string(number) + ": ";
}

// Checked before any dump is built, so formatting a DIMSE message costs nothing while TRACE is
// off.
bool TraceEnabled()
{
    return RouterLogger().isEnabledFor(OFLogger::TRACE_LOG_LEVEL);
}

bool DebugEnabled()
{
    return RouterLogger().isEnabledFor(OFLogger::DEBUG_LOG_LEVEL);
}

// What the handler of a counted command is given: the association, its number, the command and
// its presentation context, and the association's store context (made by its first C-STORE).
struct CommandCall {
    VedAzorivScp& scp;
    T_ASC_Association* assoc;
    AssociationNumber number;
    T_DIMSE_Message& message;
    T_ASC_PresentationContextID presentationContextId;
    // Refers to the loop's own pointer, so PrepareStore can create the context on the first
    // C-STORE and every later C-STORE of the association reuses it.
    cStoreContext*& storeContext;
    // Tells the loop to call FinishStore at its end. It is set even when PrepareStore left the
    // pointer null, which FinishStore allows.
    bool& storeContextCreated;
};

// The commands whose service the status block counts, with their handlers. While one is handled
// its service is active. A command that failed counts an error; a transfer is counted for one
// that succeeded, and for C-FIND and C-MOVE after a failure too. An exception out of a handler
// is logged and counts nothing, and the command loop goes on.
struct CountedCommand {
    T_DIMSE_Command field;
    DcmStatus::Service service;
    const char* name;
    // True for C-FIND and C-MOVE. A failed relay then counts both an error and a transfer, while a
    // failed C-STORE counts only the error.
    bool transferAfterFailure;
    // Every handler is a captureless lambda, which converts to this plain function pointer and
    // lets the table be constexpr.
    OFCondition (*handle)(CommandCall& call);
};

constexpr CountedCommand kCountedCommands[] = {
    {DIMSE_C_STORE_RQ, DcmStatus::ServiceStore, "C-STORE-RQ", false,
     [](CommandCall& call) {
         call.scp.PrepareStore(&call.storeContext, call.assoc, call.number, call.presentationContextId);
         call.storeContextCreated = true;
         return call.scp.HandleStoreRequest(call.assoc, call.number, &call.message.msg.CStoreRQ,
                                            call.presentationContextId, call.storeContext);
     }},
    {DIMSE_C_FIND_RQ, DcmStatus::ServiceFind, "C-FIND-RQ", true,
     [](CommandCall& call) {
         return call.scp.HandleFindRequest(call.assoc, call.number, &call.message.msg.CFindRQ,
                                           call.presentationContextId);
     }},
    {DIMSE_C_MOVE_RQ, DcmStatus::ServiceMove, "C-MOVE-RQ", true,
     [](CommandCall& call) {
         return call.scp.HandleMoveRequest(call.assoc, call.number, &call.message.msg.CMoveRQ,
                                           call.presentationContextId);
     }},
};

// Linear search over the three entries. Null for any other command, which then falls through to
// the switch in the command loop.
const CountedCommand* FindCountedCommand(T_DIMSE_Command field)
{
    for (const CountedCommand& command : kCountedCommands)
        if (command.field == field)
            return &command;
    return nullptr;
}

} // namespace

// Runs until a condition goes bad and returns that last condition. Only the outer catch replaces
// it.
OFCondition VedAzorivScp::ReceiveAndHandleCommands(AssociationNumber number, T_ASC_Association* assoc)
{
    OFCondition cond = EC_Normal;
    // Owned by this loop until FinishStore deletes it. It stays null when no C-STORE came in.
    cStoreContext* storeContext = nullptr;
    bool storeContextCreated = false;

    try {
        while (cond.good()) {
            T_ASC_PresentationContextID presentationContextId = 0;
            T_DIMSE_Message message;
            // DIMSE reads block here; the toolkit's socket time-out still ends a dead connection.
            cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presentationContextId, &message, nullptr, nullptr);
            // A failed receive ends the loop, and the caller gets the receive condition. This
            // includes the peer's release or abort.
            if (cond.bad())
                break;

            if (TraceEnabled()) {
                OFString dump;
                DIMSE_dumpMessage(dump, message, DIMSE_INCOMING, nullptr, presentationContextId);
                LogAtLevel(kTrace, AssociationPrefix(number) + "Received command\n" + dump.c_str());
            }

            if (const CountedCommand* counted = FindCountedCommand(message.CommandField)) {
                CommandCall call{
                    *this, assoc, number, message, presentationContextId, storeContext, storeContextCreated};
                // The active flag is cleared after the inner try, so a throwing handler never
                // leaves the service marked active.
                status_.SetActive(counted->service, true);
                try {
                    const OFCondition result = counted->handle(call);
                    // Example: a failed C-STORE counts one error and no transfer; a successful one
                    // counts one transfer only.
                    if (result.bad())
                        status_.CountError(counted->service);
                    if (result.good() || counted->transferAfterFailure)
                        status_.CountTransfer(counted->service);
                    // A bad result ends the loop and with it the association's command handling.
                    cond = result;
                } catch (...) {
                    // After an exception `cond` keeps its earlier good value, so the loop waits
                    // for the next command.
                    ReportAssociation(kError, number, "Unknown exception while handling %s command", counted->name);
                }
                status_.SetActive(counted->service, false);
                // Skips the switch: counted commands never reach it.
                continue;
            }

            switch (message.CommandField) {
            case DIMSE_C_ECHO_RQ:
                try {
                    // As for counted commands, an exception leaves `cond` good and the loop goes
                    // on. C-ECHO is not counted in the status block.
                    cond = HandleEchoRequest(assoc, number, &message.msg.CEchoRQ, presentationContextId);
                } catch (...) {
                    ReportAssociation(kError, number, "Unknown exception while handling C-ECHO-RQ command");
                }
                break;
            case DIMSE_C_GET_RQ:
                ReportAssociation(kWarn, number, "Command C-GET-RQ is not supported");
                // Each unsupported command sets DIMSE_BADCOMMANDTYPE, which ends the loop on the
                // next check.
                cond = DIMSE_BADCOMMANDTYPE;
                break;
            case DIMSE_N_EVENT_REPORT_RQ:
            case DIMSE_N_GET_RQ:
            case DIMSE_N_SET_RQ:
            case DIMSE_N_ACTION_RQ:
            case DIMSE_N_CREATE_RQ:
            case DIMSE_N_DELETE_RQ:
                ReportAssociation(kWarn, number, "Normalized commands (DIMSE-N_xxx_RQ) are not supported");
                cond = DIMSE_BADCOMMANDTYPE;
                break;
            // A C-CANCEL outside a running C-FIND or C-MOVE leaves `cond` good, so the association
            // stays open.
            case DIMSE_C_CANCEL_RQ: ReportAssociation(kWarn, number, "Late C-CANCEL-RQ, ignoring"); break;
            default:
                ReportAssociation(kWarn, number, "Command (0x%08x) is not supported",
                                  static_cast<unsigned>(message.CommandField));
                cond = DIMSE_BADCOMMANDTYPE;
                break;
            }
        }
    } catch (...) {
        // Reached by exceptions thrown outside the handlers, such as from the receive or the TRACE
        // dump. They end the loop with DIMSE_OUTOFRESOURCES.
        ReportAssociation(kError, number, "Exception while handing messages");
        cond = DIMSE_OUTOFRESOURCES;
    }

    // The association's store work always ends here, also after an exception: forwarding must
    // learn that the association is complete, and the routing association must be released.
    if (storeContextCreated)
        FinishStore(storeContext, number);
    return cond;
}

// ---- reports ------------------------------------------------------------------------------------

void VedAzorivScp::ReportGlobal(int level, const char* format, ...)
{
    // A null format or a disabled level returns before any formatting. The text is formatted with
    // kReportTextLimit as its limit.
    if (format == nullptr || !IsReportLevelEnabled(level))
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args, kReportTextLimit);
    va_end(args);
    // The source location passed is this file and line, the one shown in front of a FATAL message.
    LogAtLevel(level, "SCP: " + text, __FILE__, __LINE__);
}

void VedAzorivScp::ReportAssociation(int level, AssociationNumber number, const char* format, ...)
{
    // Called several times for every object: nothing is formatted for a level that is off.
    if (format == nullptr || !IsReportLevelEnabled(level))
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args, kReportTextLimit);
    va_end(args);
    LogAtLevel(level, AssociationPrefix(number) + text, __FILE__, __LINE__);
}

namespace {

void DumpParameters(AssociationNumber number, T_ASC_Parameters* params, const char* title, ASC_associateType type)
{
    // A null parameter block or DEBUG being off writes nothing. The type picks the request,
    // acknowledge or reject form of the toolkit's dump.
    if (params == nullptr || !DebugEnabled())
        return;
    OFString dump;
    ASC_dumpParameters(dump, params, type);
    OFLOG_DEBUG(RouterLogger(), AssociationPrefix(number) << title << "\n" << dump);
}

} // namespace

void VedAzorivScp::ReportAssociationRQ(AssociationNumber number, T_ASC_Parameters* params)
{
    DumpParameters(number, params, "Request parameter:", ASC_ASSOC_RQ);
}

void VedAzorivScp::ReportAssociationAC(AssociationNumber number, T_ASC_Parameters* params)
{
    DumpParameters(number, params, "Acknowledge parameter:", ASC_ASSOC_AC);
}

void VedAzorivScp::ReportAssociationRJ(AssociationNumber number, T_ASC_Parameters* params)
{
    DumpParameters(number, params, "Rejection parameter:", ASC_ASSOC_RJ);
}

void VedAzorivScp::dumpFindResponse(AssociationNumber number, int count, T_DIMSE_C_FindRSP* response,
                                    DcmDataset* identifiers)
{
    // `count` is the response number the provider callback was given. A null response or TRACE
    // being off writes nothing.
    if (response == nullptr || !TraceEnabled())
        return;
    OFString dump;
    DIMSE_dumpMessage(dump, *response, DIMSE_OUTGOING, identifiers, 0);
    OFLOG_TRACE(RouterLogger(), "SCP-" << number << ": C-FIND response " << count << "\n" << dump);
}

void VedAzorivScp::dumpMoveResponse(AssociationNumber number, int count, T_DIMSE_C_MoveRSP* response,
                                    DcmDataset* dataset)
{
    if (response == nullptr || !TraceEnabled())
        return;
    OFString dump;
    DIMSE_dumpMessage(dump, *response, DIMSE_OUTGOING, dataset, 0);
    OFLOG_TRACE(RouterLogger(), "SCP-" << number << ": C-MOVE response " << count << "\n" << dump);
}

void VedAzorivScp::dumpStoreResponse(AssociationNumber number, T_DIMSE_C_StoreRSP* response)
{
    if (response == nullptr || !TraceEnabled())
        return;
    OFString dump;
    DIMSE_dumpMessage(dump, *response, DIMSE_OUTGOING, nullptr, 0);
    OFLOG_TRACE(RouterLogger(), "SCP-" << number << ": Sent C-STORE response\n" << dump);
}
