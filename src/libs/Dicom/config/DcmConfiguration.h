#pragma once
// The in-memory form of router.xml: every setting of the router in one plain object. One
// instance per program run; it is filled once by ReadXMLConfiguration before any network opens
// and then only read, without locks (the forward rule list carries its own mutex).

#include <functional>
#include <string>
#include <vector>

#include "Dicom/config/DcmAETitleMapping.h"
#include "Dicom/attributes/DcmAttributes.h"
#include "Dicom/config/DcmCodecParams.h"
#include "Dicom/config/DcmEntities.h"
#include "Dicom/config/DcmForwardRule.h"
#include "Dicom/core/MaxPdu.h"

class TiXmlNode;
class XMLParser;

namespace Dicom {
class DcmPassphraseCipher;
}

class DcmConfiguration {
public:
    // Every member at its default; the forward store folder is the data folder's "temp" folder
    // (not created here).
    DcmConfiguration();
    DcmConfiguration(const DcmConfiguration&) = delete;
    DcmConfiguration& operator=(const DcmConfiguration&) = delete;

    // Reads router.xml into this (freshly constructed) configuration. False when the file is
    // missing, cannot be parsed, is not a router configuration or has an unknown version; every
    // other problem is corrected or skipped with a "Config: " message. A version-2 file (or a
    // version-2.0 attribute section) is written back as version 3 at the same path, after the
    // original was kept as "<path>.v2.bak". On false, `problem` (when given) gets the reason in a
    // few words for the user: "file not found" for a missing file, else why the file could not
    // be read.
    bool ReadXMLConfiguration(const std::string& path, std::string* problem = nullptr);
    // Writes the whole configuration as router.xml (atomically, mode 0600). False when the file
    // could not be written (ERROR "Config: failed to save ..."); an existing file then stays.
    bool SaveXMLConfiguration(const std::string& path);

    // Keeps the bytes of the regular file `path` as the new file `copy` (mode 0600, synced; an
    // existing `copy` is never replaced). False with the reason when `path` is not a regular file
    // that can be read or the copy cannot be made. Used before router.xml is replaced on purpose.
    static bool KeepCopy(const std::string& path, const std::string& copy, std::string& error);
    // Where the configuration program keeps a router.xml it replaces: the first of "<path>.bak",
    // "<path>.1.bak", "<path>.2.bak", ... that nothing (file, folder, link) has taken, so that an
    // older copy is never replaced.
    static std::string NewCopyPath(const std::string& path);
    // KeepCopy under NewCopyPath (the next name when that one is taken meanwhile); the name used
    // in `copy`.
    static bool KeepNewCopy(const std::string& path, std::string& copy, std::string& error);
    // Whether `path` is a regular file that this user can read, that is one KeepCopy can keep;
    // else why not ("it is a folder", "it is a named pipe (FIFO)", "it is not a regular file", or
    // the system's text).
    static bool CanKeepCopy(const std::string& path, std::string& why);

    // The pass phrase held by a privatepassword attribute: empty for null or empty text, the
    // deciphered text in a version-3 file, the text itself in a version-2 file.
    std::string ReadPassword(const char* text) const;
    // Stored text of a pass phrase and back. Empty in, empty out; any failure gives empty.
    std::string DecryptPassword(const std::string& stored) const;
    std::string EncryptPassword(const std::string& plain) const;

    // Builds attribute rules from a version-2.0 "attributelist" element and appends them.
    void ConvertVersion2Attributes(XMLParser* parser, TiXmlNode* attributelist);

    // Entity edits of the configuration program that keep the forward rules in step (the reader
    // drops a rule whose destination is not a configured entity, so a rule left behind would be
    // lost at the next save):
    // The number of forward rules whose destination is this AE title.
    int CountForwardRulesTo(const std::string& aetitle) const;
    // DcmEntities::UpdateEntity, and every forward rule to oldAETitle then goes to the entity's
    // AE title.
    bool UpdateEntity(const std::string& oldAETitle, const DcmEntity& entity);
    // DcmEntities::RemoveEntity, and when the entity was removed, every forward rule to it too.
    bool RemoveEntity(const std::string& aetitle);

    // The router's guard against a forward loop, run after reading: an enabled forward rule whose
    // destination is the router itself (the router's own AE title, or an entity at one of its
    // own hosts, as `isOwnHost` tells, with its plain or TLS port, each when enabled) would send
    // every object it selects round for ever; it is removed with a WARN naming it. When no rule
    // is left, forwarding is switched off as the reader does. Returns how many were removed.
    // (The configuration program does not run it: the rule stays in the file.)
    int RefuseSelfForwardRules(const std::function<bool(const std::string& host)>& isOwnHost);

    // Logging (section "common").
    int logmode = 0;           // 1 rolling by day, 0 rolling by size
    int logmaxsize = 10485760; // bytes per log file (rolling by size)
    int logmaxcount = 1;       // rolled-over files kept
    int loglevel = 30000;      // 0 TRACE .. 60000 OFF

    // DICOM server (section "dicom").
    std::string aetitle = "VEDAZORIV";
    bool enableinsecure = true;
    int insecureport = 14000;
    bool enablesecure = false;
    int secureport = 2762;
    int maxassociations = 25;
    int maxassociationsae = 15;
    int maxpdu = kDefaultMaxPDU;
    bool enablesearchforall = true;
    bool enablepseudo = false;
    bool rejectwithoutimplementationuid = false;
    bool acceptunknownsop = false;
    int dimsetimeout = 0;
    int acsetimeout = 60;

    // TLS (section "ssl").
    std::string privatekeyfile;
    std::string certificatefile;
    std::string privatepassword; // plain text in memory, enciphered in the file
    std::string trustedcertificatedir;
    std::vector<std::string> trustedcertfiles;
    std::string cyphersuites = "AES128-SHA:DES-CBC3-SHA";
    std::string readseedfile;
    std::string writeseedfile;
    int certverification = 0; // 0 require, 1 check if present, 2 ignore
    std::string dhparamfile;

    Dicom::DcmCodecParams codecparams;

    DcmEntities entities;
    // What the reader could not keep of the entity list: each entity whose AE title an earlier
    // entity of the file has (the earlier one stays, AE titles being the key), with the name of
    // that earlier entity. The configuration program shows them, since a save leaves them out.
    struct DroppedEntity {
        DcmEntity entity;
        std::string keptAlias;
    };
    std::vector<DroppedEntity> droppedEntities;

    // Forwarding (section "forward").
    bool enableforward = false;
    bool asynchron = true;
    int maxprocesses = 10;
    std::string storefolder;
    int retries = 3;
    int waittime = 180;
    Dicom::RuleList forwardrules;

    // Attribute rules (section "attributes").
    bool enableattributes = false;
    Dicom::DcmAttributes attributes;

    // AE-title mapping (section "aemapping").
    bool enableaemapping = false;
    Dicom::DcmAETitleMapping aemapping;

    // 1 when the file read was of version 3 (enciphered pass phrases), 0 for version 2.
    int passwordsEnciphered = 1;

private:
    void ReadCommon(XMLParser& xml);
    void ReadDicom(XMLParser& xml);
    void ReadSsl(XMLParser& xml);
    void ReadCodecs(XMLParser& xml);
    void ReadEntities(XMLParser& xml);
    void ReadAccessList(XMLParser& xml);
    void ReadForward(XMLParser& xml);
    // Forwarding switched on with no rule left: WARN and switched off.
    void DisableForwardWithoutRules();
    bool ReadAttributes(XMLParser& xml); // true when a version-2.0 section was converted
    void ReadAEMapping(XMLParser& xml);
    void RewriteVersion2File(const std::string& path);
    // The cipher of this installation's key file ("router.key" in the configuration folder),
    // used to read and to write the pass phrases.
    static Dicom::DcmPassphraseCipher InstallationCipher();

    bool WriteDocument(XMLParser& xml, std::string& error);
    void WriteAttributes(XMLParser& xml);
};
