/*
 * Evaluates a rule's condition list on one dataset and the association's AE titles, combining the
 * results by list type. Every condition is checked even once the result is settled, so the
 * exceptions and logs of later conditions still happen.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditions.h"

#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeLog.h"

#include <exception>

namespace Dicom {

bool DcmAttributeConditions::check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                                   const std::string& called) const
{
    const std::string prefix = AttributesPrefix(operation);
    try {
        if (dataset == nullptr || calling.empty() || called.empty())
            throw ConditionException("invalid parameter");
        const bool all = listType_ == 0;
        // The start value is the neutral one: true for AND, false for OR. Example: an empty list,
        // or one of only null entries, gives true with type 0 and false with type 1.
        bool result = all;
        for (const auto& condition : list_) {
            if (!condition)
                continue;
            const bool holds = condition->check(operation, dataset, calling, called);
            // Example with OR: results false, true, false move result from false to false, true,
            // true; the third condition still runs.
            result = all ? (result && holds) : (result || holds);
        }
        if (result) {
            OFLOG_TRACE(RouterLogger(), prefix << "condition list is matching");
        } else {
            OFLOG_TRACE(RouterLogger(), prefix << "condition list is not matching");
        }
        return result;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), prefix << "exception while checking condition list (" << e.what() << ")");
        // Rethrown unchanged after the log, so the caller sees the condition's own message.
        throw;
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), prefix << "unknown exception while checking condition list");
        throw ConditionException("unknown exception in check()");
    }
}

} // namespace Dicom
