#pragma once
// Exact-match map from an incoming calling AE title to the calling AE title the router presents
// when it passes an operation on to another entity.

#include <map>
#include <string>

namespace Dicom {

// Filled by the configuration reader before the network opens, then only read (no lock).
class DcmAETitleMapping {
public:
    using Map = std::map<std::string, std::string>; // byte-wise key order

    // Adds incoming -> outgoing. False (and ERROR) when either text is empty; false without a
    // message when the incoming title is already mapped (the existing pair stays).
    bool AddEntry(const std::string& incoming, const std::string& outgoing);

    // The outgoing title of a mapped incoming title (DEBUG line), otherwise the incoming title
    // itself. Exact, case-sensitive. An empty title gives ERROR and the empty title.
    std::string GetEntry(const std::string& incoming) const;

    // Editing (the configuration program). Each logs an ERROR for an empty title and changes
    // nothing then.
    // Removes the entry of the incoming title; true when there was one.
    bool DeleteEntry(const std::string& incoming);
    // Whether the incoming title is mapped.
    bool EntryExists(const std::string& incoming) const;
    // Replaces the entry of oldIncoming (when there is one) by newIncoming -> newOutgoing. When
    // newIncoming is another entry's key the edit is refused (ERROR): nothing changes, false.
    bool SetEntry(const std::string& oldIncoming, const std::string& newIncoming, const std::string& newOutgoing);
    // The text of that refusal, also shown by the mapping dialog.
    static std::string AlreadyMappedText(const std::string& incoming);

    // The pairs in ascending byte order of the incoming title (the order the writer stores).
    const Map& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    Map entries_;
};

} // namespace Dicom
