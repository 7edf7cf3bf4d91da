#pragma once
// DcmForwardManifest: the record in a forward process folder ("spool.manifest") of what the
// folder holds and what has been delivered, so that a spool survives a restart of the router.
//
// A text file, one record per line, only ever appended to:
//
//     QUENDRA-SPOOL 1                 first line: format and version
//     C <calling AE title>            the sender whose datasets the folder holds
//     F <SOP Instance UID> <AE title> the spool file <UID> is to go to this destination
//     D <SOP Instance UID> <AE title> the spool file <UID> reached this destination
//     S <SOP Instance UID> <sent UID> <AE title>
//                                     the same, converted under a new SOP Instance UID <sent UID>
//
// The AE title is the rest of the line, with "%", control characters and bytes above 0x7e
// written as "%XX". A last line without its line feed (torn by a crash) is ignored, as is any
// line that is not a known record. File records are synced before AddFile returns; delivered
// marks are not (a lost mark costs a second send, never an object).
//
// Thread-safe: one internal mutex, which callers take last (after list, process and task).

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Dicom {

class DcmForwardManifest {
public:
    static constexpr const char* kFileName = "spool.manifest";

    // What a manifest says.
    struct Contents {
        std::string callingAETitle;
        // The SOP Instance UIDs in order of their first file record, each once.
        std::vector<std::string> order;
        // UID -> the destinations it is to go to.
        std::map<std::string, std::set<std::string>> destinations;
        // Destination -> the UIDs it received.
        std::map<std::string, std::set<std::string>> delivered;
        // Destination -> UID -> the new UID it received that file under (S records).
        std::map<std::string, std::map<std::string, std::string>> sentAs;
    };

    // The manifest of this folder; nothing is opened yet.
    explicit DcmForwardManifest(std::filesystem::path folder);
    ~DcmForwardManifest();
    DcmForwardManifest(const DcmForwardManifest&) = delete;
    DcmForwardManifest& operator=(const DcmForwardManifest&) = delete;

    // Creates the manifest (exclusively, mode 0600) with its header and calling AE title, synced
    // together with the folder entry; or, when `create` is false, opens an existing one to
    // append to. Repeated calls once it is open do nothing. False with `error` set on failure.
    bool Open(const std::string& callingAETitle, bool create, std::string& error);
    bool IsOpen() const;

    // Appends a file record and syncs it. False with `error` set on failure.
    bool AddFile(const std::string& sopInstanceUid, const std::string& destination, std::string& error);
    // Appends a delivered mark (not synced): D, or S when `sentInstanceUid` is set and differs
    // from the file's UID. False with `error` set on failure.
    bool AddDelivered(const std::string& sopInstanceUid, const std::string& destination, std::string& error,
                      const std::string& sentInstanceUid = {});

    const std::filesystem::path& GetPath() const { return path_; }

    // Reads the manifest of a folder. False with `error` set when it is missing, unreadable or
    // does not begin with the header line.
    static bool Read(const std::filesystem::path& folder, Contents& contents, std::string& error);
    // Whether the folder holds a manifest file.
    static bool Exists(const std::filesystem::path& folder);

    // The escaped form of an AE title and back.
    static std::string Escape(const std::string& text);
    static std::string Unescape(const std::string& text);

private:
    bool Append(const std::string& line, bool sync, std::string& error);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    int fd_ = -1;
    mutable std::mutex mutex_;
};

} // namespace Dicom
