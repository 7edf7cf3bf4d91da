#pragma once
// Exact-match map from an incoming calling AE title to the calling AE title the router presents
// when it passes an operation on to another entity.

#include <map>
#include <string>

namespace Dicom {

// Filled by the configuration reader before the network opens, then only read (no lock).
class DcmAETitleMapping {
public:
    using Map = std::map<std::string, std::string>;  // byte-wise key order

    // Adds incoming -> outgoing. False (and ERROR) when either text is empty; false without a
    // message when the incoming title is already mapped (the existing pair stays).
    bool AddEntry(const std::string& incoming, const std::string& outgoing);

    // The outgoing title of a mapped incoming title (DEBUG line), otherwise the incoming title
    // itself. Exact, case-sensitive. An empty title gives ERROR and the empty title.
    std::string GetEntry(const std::string& incoming) const;

    // The pairs in ascending byte order of the incoming title (the order the writer stores).
    const Map& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    Map entries_;
};

} // namespace Dicom
