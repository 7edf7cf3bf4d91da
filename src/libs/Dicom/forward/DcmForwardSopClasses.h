#pragma once
// The distinct {SOP Class UID, transfer syntax UID, Bits Stored} entries of the files one forward
// task sends, in order of first occurrence. The forward SCU builds its presentation contexts from
// them. Plain value; not thread-safe by itself (the task guards its copy).

#include <string>
#include <vector>

namespace Dicom {

struct DcmForwardSopClass {
    std::string sopClassUid;
    std::string transferSyntaxUid; // the syntax the spool file is written in
    int bitsStored = 0;            // (0028,0101); 0 when absent

    bool operator==(const DcmForwardSopClass& other) const
    {
        return sopClassUid == other.sopClassUid && transferSyntaxUid == other.transferSyntaxUid &&
               bitsStored == other.bitsStored;
    }
};

class DcmForwardSopClasses : public std::vector<DcmForwardSopClass> {
public:
    // True when an entry has all three fields equal (texts byte for byte).
    bool Contains(const DcmForwardSopClass& entry) const;
    // Appends the entry unless Contains finds it; true when it was appended.
    bool Add(const DcmForwardSopClass& entry);
    bool Add(const std::string& sopClassUid, const std::string& transferSyntaxUid, int bitsStored)
    {
        return Add(DcmForwardSopClass{sopClassUid, transferSyntaxUid, bitsStored});
    }
};

} // namespace Dicom
