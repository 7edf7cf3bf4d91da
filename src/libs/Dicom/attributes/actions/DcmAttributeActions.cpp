/*
 * Runs a rule's actions in list order on one dataset and reduces their outcomes to one result. A
 * false return marks the list as failed, but the later actions still run. A standard exception
 * from one action is logged, and the loop goes on with the result unchanged. Any other exception
 * is logged, rethrown and replaced by an ActionException in the outer handler.
 */
#include "Dicom/attributes/actions/DcmAttributeActions.h"

#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeLog.h"

#include <exception>

namespace Dicom {

bool DcmAttributeActions::process(AssociationNumber operation, DcmDataset* dataset) const
{
    const std::string prefix = AttributesPrefix(operation);
    try {
        if (dataset == nullptr)
            throw ActionException("invalid parameter");
        bool result = true;
        for (const auto& action : list_) {
            // Null entries neither run nor change the result, so a list of only null entries gives
            // true.
            if (!action)
                continue;
            OFLOG_TRACE(RouterLogger(),
                        prefix << "process action '" << DcmAttributeAction::typeName(action->getType()) << "'");
            try {
                if (action->process(operation, dataset)) {
                    OFLOG_TRACE(RouterLogger(), prefix << "action processed");
                } else {
                    OFLOG_WARN(RouterLogger(), prefix << "failed to process action");
                    result = false;
                }
            } catch (const std::exception& e) {
                // No rethrow and no change to result: the list can still report true after this
                // action threw.
                OFLOG_ERROR(RouterLogger(), prefix << "failed to process action (" << e.what() << ")");
            } catch (...) {
                OFLOG_ERROR(RouterLogger(), prefix << "failed to process action (unknown exception)");
                // Rethrown so that the outer catch (...) replaces it with ActionException "unknown
                // exception in action::process()" and the loop stops here.
                throw;
            }
        }
        if (result) {
            OFLOG_TRACE(RouterLogger(), prefix << "action list processed");
        } else {
            OFLOG_WARN(RouterLogger(), prefix << "failed to process action list");
        }
        return result;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), prefix << "exception while processing action list (" << e.what() << ")");
        throw;
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), prefix << "unknown exception while processing action list (abort)");
        throw ActionException("unknown exception in action::process()");
    }
}

} // namespace Dicom
