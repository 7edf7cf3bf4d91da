#include "config/DcmAETitleMapping.h"

#include "RouterLog.h"

namespace Dicom {

bool DcmAETitleMapping::AddEntry(const std::string& incoming, const std::string& outgoing)
{
    if (incoming.empty() || outgoing.empty()) {
        OFLOG_ERROR(RouterLogger(), "Incoming or outgoing aetitle is not valid (empty)");
        return false;
    }
    return entries_.emplace(incoming, outgoing).second;
}

std::string DcmAETitleMapping::GetEntry(const std::string& incoming) const
{
    if (incoming.empty()) {
        OFLOG_ERROR(RouterLogger(), "Incoming aetitle is not valid (empty)");
        return incoming;
    }
    const auto found = entries_.find(incoming);
    if (found == entries_.end())
        return incoming;
    OFLOG_DEBUG(RouterLogger(), "AE title mapping: " << incoming << " -> " << found->second);
    return found->second;
}

} // namespace Dicom
