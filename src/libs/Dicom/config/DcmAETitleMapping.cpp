/*
 * Implements lookup and editing of the map from incoming to outgoing AE titles, all held in one
 * std::map. Each method first rejects an empty title with an ERROR and leaves the map untouched. A
 * lookup of an unmapped title returns that title, so the caller keeps its own. SetEntry checks for
 * a clash before it erases anything, so a refused edit changes nothing.
 */
#include "Dicom/config/DcmAETitleMapping.h"

#include <utility>

#include "common/RouterLog.h"

namespace Dicom {

bool DcmAETitleMapping::AddEntry(const std::string& incoming, const std::string& outgoing)
{
    if (incoming.empty() || outgoing.empty()) {
        OFLOG_ERROR(RouterLogger(), "Incoming or outgoing aetitle is not valid (empty)");
        return false;
    }
    // emplace never overwrites: for an incoming title that is already mapped, .second is false and
    // the old pair stays.
    return entries_.emplace(incoming, outgoing).second;
}

std::string DcmAETitleMapping::GetEntry(const std::string& incoming) const
{
    if (incoming.empty()) {
        OFLOG_ERROR(RouterLogger(), "Incoming aetitle is not valid (empty)");
        return incoming;
    }
    const auto found = entries_.find(incoming);
    // An unmapped title passes through unchanged: "A" with no entry gives "A".
    if (found == entries_.end())
        return incoming;
    OFLOG_DEBUG(RouterLogger(), "AE title mapping: " << incoming << " -> " << found->second);
    return found->second;
}

std::string DcmAETitleMapping::AlreadyMappedText(const std::string& incoming)
{
    return "The incoming AE title '" + incoming + "' is already mapped.";
}

bool DcmAETitleMapping::DeleteEntry(const std::string& incoming)
{
    if (incoming.empty()) {
        OFLOG_ERROR(RouterLogger(), "AETitle not valid (empty)");
        return false;
    }
    // For map keys, erase returns 0 or 1, so this is false when nothing was mapped.
    return entries_.erase(incoming) > 0;
}

bool DcmAETitleMapping::EntryExists(const std::string& incoming) const
{
    if (incoming.empty()) {
        OFLOG_ERROR(RouterLogger(), "AETitle not not valid (empty)");
        return false;
    }
    return entries_.count(incoming) > 0;
}

bool DcmAETitleMapping::SetEntry(const std::string& oldIncoming, const std::string& newIncoming,
                                 const std::string& newOutgoing)
{
    if (oldIncoming.empty() || newIncoming.empty() || newOutgoing.empty()) {
        OFLOG_ERROR(RouterLogger(), "One or more aetitle are not valid (empty)");
        return false;
    }
    // Checked before anything is erased: an edit never drops another entry, nor its own.
    if (newIncoming != oldIncoming && entries_.count(newIncoming) > 0) {
        OFLOG_ERROR(RouterLogger(), AlreadyMappedText(newIncoming));
        return false;
    }
    // Copies: the arguments may be the keys or values of the entry erased here.
    std::string incoming = newIncoming;
    std::string outgoing = newOutgoing;
    // When oldIncoming is absent this erases nothing and the edit becomes an add. The emplace then
    // succeeds, since newIncoming was checked free or is the key just erased.
    entries_.erase(oldIncoming);
    return entries_.emplace(std::move(incoming), std::move(outgoing)).second;
}

} // namespace Dicom
