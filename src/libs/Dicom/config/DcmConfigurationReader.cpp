// Reading router.xml into the configuration.

#include "Dicom/config/DcmConfiguration.h"

#include "Dicom/core/DcmConfigurationXml.h"
#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"
#include "common/SystemHelpers.h"
#include "platform/WideText.h"
#include "common/XMLParser.h"

#include <exception>

using ConfigXml::Attributes;
using ConfigXml::ChildElement;
using ConfigXml::Elements;

namespace {

constexpr const char* kRootName = "vedazoriv";
constexpr size_t kMaxAETitleLength = 16;

} // namespace

// Loads path into the members section by section and returns true once the file is accepted; on
// false, problem (when not null) holds the reason. The readers run in a fixed order. ReadEntities
// must come before ReadAccessList and ReadForward, because both look modalities up by AE title or
// alias among those already read. A file without a version attribute is taken as version 2 and
// rewritten after loading.
bool DcmConfiguration::ReadXMLConfiguration(const std::string& path, std::string* problem)
{
    OFLogger& log = RouterLogger();
    OFLOG_TRACE(log, "Config: load from '" << path << "'");
    // Stores the reason for the caller when it passed a place for it, and yields false, so each
    // failure below returns in one statement.
    auto fail = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (!FileExists(path)) {
        OFLOG_ERROR(log, "Config: faild to load XML configuration file '" << path << "' (file not found)");
        return fail("file not found");
    }
    XMLParser xml;
    if (!xml.load(path.c_str())) {
        OFLOG_ERROR(log, "Config: failed to load XML configuration file '" << path << "' (parsing error)");
        if (!xml.getLoadError().empty())
            OFLOG_ERROR(log, "Config: '" << path << "': " << xml.getLoadError());
        // The parser's own message is preferred as the reason; only an empty one falls back to the
        // generic text.
        return fail(xml.getLoadError().empty() ? "parsing error" : xml.getLoadError());
    }
    const char* rootName = xml.getRootName();
    // A null root name, or any name other than kRootName, rejects the file, so an unrelated XML
    // file is not read as settings.
    if (rootName == nullptr || std::string(rootName) != kRootName) {
        OFLOG_ERROR(log,
                    "Config: failed to load XML configuration file '" << path << "' (not a router configuration file)");
        return fail("not a router configuration file");
    }
    bool convert = false;
    // A version attribute must read exactly "3"; any other value fails the load. Without one the
    // file counts as version 2: passwordsEnciphered becomes 0, which ReadEntities also checks to
    // renumber transfer syntaxes, and convert asks for a rewrite at the end.
    if (const char* version = XMLParser::getAttribute(xml.getRoot(), "version")) {
        if (std::string(version) != "3") {
            OFLOG_ERROR(log, "Config: failed to load XML configuration file '" << path << "' (cannot detect version)");
            return fail(std::string("cannot detect version (version \"") + version + "\")");
        }
        passwordsEnciphered = 1;
    } else {
        passwordsEnciphered = 0;
        convert = true;
    }

    ReadCommon(xml);
    ReadDicom(xml);
    ReadSsl(xml);
    ReadCodecs(xml);
    ReadEntities(xml);
    ReadAccessList(xml);
    // Checked after ReadEntities has dropped duplicate AE titles, so only modalities actually
    // added count.
    if (entities.entitylist.empty())
        OFLOG_WARN(
            log,
            "Config: there are no DICOM modalities configured (the application will not accept any association request)");
    ReadForward(xml);
    // A true result from the attribute section also asks for the rewrite, even in a version-3
    // file.
    if (ReadAttributes(xml))
        convert = true;
    ReadAEMapping(xml);

    // The rewrite runs only after every section has been read, so the rewritten file can carry all
    // values loaded here.
    if (convert)
        RewriteVersion2File(path);
    return true;
}

// Each number is read within its range; for example, logmaxsize lies between 204800 and
// 2147483647, and logmode is 0 or 1.
void DcmConfiguration::ReadCommon(XMLParser& xml)
{
    const Attributes common(ChildElement(xml.getRoot(), "common"));
    common.Int("logmode", logmode, 0, 1);
    common.Int("logmaxsize", logmaxsize, 204800, 2147483647);
    common.Int("logmaxcount", logmaxcount, 0, 2147483647);
    common.Int("loglevel", loglevel, 0, 60000);
}

void DcmConfiguration::ReadDicom(XMLParser& xml)
{
    OFLogger& log = RouterLogger();
    TiXmlElement* section = ChildElement(xml.getRoot(), "dicom");
    // A missing section is only warned about; the message reports the AE title and insecure port
    // held at this point as the defaults in use.
    if (section == nullptr)
        OFLOG_WARN(log, "Config: there is no 'dicom' section (defaults used: AE title '" << aetitle << "', port "
                                                                                         << insecureport << ")");
    const Attributes dicom(section);
    // An empty title keeps the previous one. A title longer than 16 characters is cut: a
    // 20-character title keeps its first 16. Anything else is taken whole.
    if (const char* title = dicom.Raw("aetitle")) {
        const std::string text = title;
        if (text.empty()) {
            OFLOG_ERROR(log, "Config: AE title is empty (use default '" << aetitle << "')");
        } else if (text.size() > kMaxAETitleLength) {
            aetitle = text.substr(0, kMaxAETitleLength);
            OFLOG_WARN(log, "Config: AE title '" << text << "' exceeds 16 character (AE title truncated to '" << aetitle
                                                 << "')");
        } else {
            aetitle = text;
        }
        // The check runs on the title as kept, after any cut, and the title is stored even when
        // the check fails.
        if (!IsValidUtf8(aetitle))
            OFLOG_WARN(log, "Config: AE title '" << EscapeInvalidUtf8(aetitle)
                                                 << "' is not valid UTF-8 (kept as written; use letters, digits and "
                                                    "the characters of DICOM's default repertoire)");
    }
    dicom.Bool("enableinsecure", enableinsecure);
    dicom.Int("insecureport", insecureport, 0, 65535);
    dicom.Bool("enablesecure", enablesecure);
    dicom.Int("secureport", secureport, 0, 65535);
    dicom.Int("maxassociations", maxassociations, 1, 100);
    dicom.Int("maxassociationsae", maxassociationsae, 1, 100);
    // The PDU size is held between kMinMaxPDU and kMaxMaxPDU.
    dicom.Int("maxpdu", maxpdu, kMinMaxPDU, kMaxMaxPDU);
    dicom.Bool("enablesearchforall", enablesearchforall);
    dicom.Bool("enablepseudo", enablepseudo);
    dicom.Bool("rejectwithoutimplementationuid", rejectwithoutimplementationuid);
    dicom.Bool("acceptunknownsop", acceptunknownsop);
    dicom.Int("dimsetimeout", dimsetimeout, 0, 10000);
    dicom.Int("acsetimeout", acsetimeout, 0, 10000);

    // Only the secure port is moved. For example, both enabled on 104 leaves insecure on 104 and
    // puts secure on 105; both on 65535 puts secure on 65534.
    if (enableinsecure && enablesecure && insecureport == secureport) {
        // The next port up, or the one below when there is none above.
        const int moved = insecureport < 65535 ? insecureport + 1 : insecureport - 1;
        OFLOG_WARN(log, "Config: the ports for secure ("
                            << secureport << ") and insecure (" << insecureport
                            << ") connections have to be different (increase secure port to " << moved << ")");
        secureport = moved;
    }
}

void DcmConfiguration::ReadSsl(XMLParser& xml)
{
    TiXmlElement* section = ChildElement(xml.getRoot(), "ssl");
    const Attributes ssl(section);
    ssl.Text("privatekeyfile", privatekeyfile);
    ssl.Text("certificatefile", certificatefile);
    // The stored pass phrase goes through ReadPassword rather than Text; a missing attribute hands
    // it a null pointer.
    privatepassword = ReadPassword(ssl.Raw("privatepassword"));
    ssl.Text("trustedcertificatedir", trustedcertificatedir);
    ssl.Text("cyphersuites", cyphersuites);
    ssl.Text("readseedfile", readseedfile);
    ssl.Text("writeseedfile", writeseedfile);
    ssl.Int("certverification", certverification, 0, 2);
    ssl.Text("dhparamfile", dhparamfile);

    // Cleared first so that a second load does not add to the list of an earlier one. Entries
    // without a filename attribute are skipped.
    trustedcertfiles.clear();
    for (TiXmlElement* entry : Elements(ChildElement(section, "trustedcertfiles")))
        if (const char* filename = XMLParser::getAttribute(entry, "filename"))
            trustedcertfiles.emplace_back(filename);
}

void DcmConfiguration::ReadCodecs(XMLParser& xml)
{
    OFLogger& log = RouterLogger();
    TiXmlElement* root = xml.getRoot();

    Dicom::DcmJpegParams& j = codecparams.jpeg;
    const Attributes jpeg(ChildElement(root, "jpeg"));
    jpeg.Int("enccolorconversion", j.enccolorconversion, 0, 2);
    jpeg.Int("deccolorconversion", j.deccolorconversion, 0, 5);
    jpeg.Int("planar", j.planar, 0, 2);
    jpeg.Bool("predictor6workaround", j.predictor6workaround);
    jpeg.Int("uidcreation", j.uidcreation, 0, 2);
    jpeg.Bool("huffmanoptimize", j.huffmanoptimize);
    jpeg.Int("smoothing", j.smoothing, 0, 100);
    jpeg.Int("compressedbits", j.compressedbits, 0, 16);
    jpeg.Int("fragmentsize", j.fragmentsize, 0, 1073741824);
    jpeg.Bool("createoffsettable", j.createoffsettable);
    jpeg.Int("subsampling", j.subsampling, 0, 2);
    jpeg.Bool("useybr422", j.useybr422);
    jpeg.Bool("secondarycapture", j.secondarycapture);
    jpeg.Bool("acceptwrongpalettetags", j.acceptwrongpalettetags);
    jpeg.Bool("acrnemacompatibility", j.acrnemacompatibility);
    jpeg.Bool("truelossless", j.truelossless);
    jpeg.Int("sv", j.sv, 1, 7);
    jpeg.Int("pt", j.pt, 0, 15);
    jpeg.Int("quality", j.quality, 0, 100);
    // The range check lets any value from 0 to 16 through, so values other than 0, 8, 12 and 16
    // are reset here; 10, for instance, becomes 0 (auto).
    if (j.compressedbits != 0 && j.compressedbits != 8 && j.compressedbits != 12 && j.compressedbits != 16) {
        OFLOG_WARN(log, "Config: correct JPEG parameter 'compressed bits' (allowed values: 0-default, 8, 12, 16)");
        OFLOG_INFO(log, "Config: new value for JPEG parameter 'compressed bits': 0 (auto)");
        j.compressedbits = 0;
    }

    Dicom::DcmJpeg2000Params& k = codecparams.jpeg2000;
    const Attributes jpeg2000(ChildElement(root, "jpeg2000"));
    jpeg2000.Int("uidcreation", k.uidcreation, 0, 2);
    jpeg2000.Bool("createoffsettable", k.createoffsettable);
    jpeg2000.Int("fragmentsize", k.fragmentsize, 0, 1073741824);
    jpeg2000.Bool("secondarycapture", k.secondarycapture);
    jpeg2000.Bool("ignoreoffsettable", k.ignoreoffsettable);
    jpeg2000.Int("ratio", k.ratio, 0, 1000);

    Dicom::DcmJpegLsParams& l = codecparams.jpegls;
    const Attributes jpegls(ChildElement(root, "jpegls"));
    // The JPEG-LS parameters held as 16-bit unsigned values are read with UInt16, each within its
    // own range.
    jpegls.UInt16("deviation", l.deviation, 0, 255);
    jpegls.Bool("optionsenabled", l.optionsenabled);
    jpegls.UInt16("t1", l.t1, 0, 128);
    jpegls.UInt16("t2", l.t2, 0, 128);
    jpegls.UInt16("t3", l.t3, 0, 128);
    jpegls.UInt16("reset", l.reset, 0, 255);
    jpegls.UInt16("limit", l.limit, 0, 128);
    jpegls.Bool("prefercookedmode", l.prefercookedmode);
    jpegls.Int("fragmentsize", l.fragmentsize, 0, 65536);
    jpegls.Int("uidcreation", l.uidcreation, 0, 2);
    jpegls.Bool("secondarycapture", l.secondarycapture);
    jpegls.Bool("createoffsettable", l.createoffsettable);
    jpegls.Int("planar", l.planar, 0, 3);
    jpegls.Bool("ignoreoffsettable", l.ignoreoffsettable);
    jpegls.Int("interleavemode", l.interleavemode, 0, 3);
}

// Builds one DcmEntity per child of entities/entitylist and adds it to entities, unless its AE
// title is taken already. A dropped entity goes to droppedEntities together with the alias of the
// entity that was kept.
void DcmConfiguration::ReadEntities(XMLParser& xml)
{
    OFLogger& log = RouterLogger();
    TiXmlElement* section = ChildElement(xml.getRoot(), "entities");
    for (TiXmlElement* node : Elements(ChildElement(section, "entitylist"))) {
        const Attributes a(node);
        DcmEntity entity;
        a.Text("alias", entity.alias);
        a.Text("aetitle", entity.aetitle);
        a.Text("hostname", entity.hostname);
        a.Int("port", entity.port, 0, 65535);
        a.Bool("enableconversion", entity.enableconversion);
        a.Bool("deflatednonimage", entity.deflatednonimage);
        a.Bool("secure", entity.secure);
        a.Bool("authenticate", entity.authenticate);
        a.Text("privatekeyfile", entity.privatekeyfile);
        a.Text("certificatefile", entity.certificatefile);
        entity.privatepassword = ReadPassword(a.Raw("privatepassword"));
        a.Int("certverification", entity.certverification, 0, 2);

        // Read into a local first, so the number can be renumbered or replaced before it reaches
        // the entity.
        int syntax = 2;
        a.Int("preferredsyntax", syntax, 0, 99);
        // Numbers 0 to 27 are taken. In a version-2 file they are renumbered: 23 becomes 24, 24
        // becomes 25 and 25 becomes 23. 97 to 99 are mapped to JPEG-LS numbers. Anything from 28
        // to 96 leaves the entity's preferred syntax as DcmEntity started it.
        if (syntax <= 27) {
            // Version 2 numbered the deflated and JPEG-LS syntaxes differently.
            if (passwordsEnciphered == 0) {
                if (syntax == 23)
                    syntax = 24;
                else if (syntax == 24)
                    syntax = 25;
                else if (syntax == 25)
                    syntax = 23;
            }
            entity.preferredsyntax = syntax;
        } else if (syntax == 97) {
            OFLOG_INFO(
                log,
                "Config: Wavelet (Lossless) transfer syntax is retired and will be replaced with JPEG-LS lossless");
            // 97 maps to 24, and 98 or 99 to 25, the numbers the log messages name as JPEG-LS
            // lossless and lossy.
            entity.preferredsyntax = 24;
        } else if (syntax == 98 || syntax == 99) {
            OFLOG_INFO(
                log,
                "Config: Wavelet (Lossy or Noise Reduced) transfer syntax is retired and will be replaced with JPEG-LS lossy");
            entity.preferredsyntax = 25;
        } else {
            OFLOG_WARN(log, "Config: unsupported transfer syntax " << syntax << ", ignored");
        }
        // AE titles are of DICOM's default repertoire. One that is not even UTF-8 is kept as
        // written (it matches only a peer that sends exactly those bytes, so nobody gains access
        // by it, and the modality is not lost at the next save), and said once here.
        if (!IsValidUtf8(entity.aetitle))
            OFLOG_WARN(log, "Config: AE title '" << EscapeInvalidUtf8(entity.aetitle) << "' of modality '"
                                                 << EscapeInvalidUtf8(entity.alias)
                                                 << "' is not valid UTF-8 (kept as written; use letters, digits and "
                                                    "the characters of DICOM's default repertoire)");
        // A second entity with the same AE title is dropped, and said with both names: a save of
        // the configuration program leaves it out of the file.
        if (const DcmEntity* kept = entities.GetEntity(entity.aetitle)) {
            OFLOG_WARN(log, "Config: modality '" << EscapeInvalidUtf8(entity.alias) << "' is dropped: its AE title '"
                                                 << EscapeInvalidUtf8(entity.aetitle) << "' is that of modality '"
                                                 << EscapeInvalidUtf8(kept->alias)
                                                 << "' (AE titles must be unique; the first is kept)");
            // Both names are kept with the dropped entity, and continue keeps it out of entities,
            // so the first entity with that title wins.
            droppedEntities.push_back({entity, kept->alias});
            continue;
        }
        entities.AddEntity(entity);
    }
}

// Reads entities/accesslist into one DcmAccess per entry. The allowed modalities are resolved by
// alias against the entities read before. Two entries for one AE title are merged into what both
// allow.
void DcmConfiguration::ReadAccessList(XMLParser& xml)
{
    OFLogger& log = RouterLogger();
    TiXmlElement* section = ChildElement(xml.getRoot(), "entities");
    for (TiXmlElement* node : Elements(ChildElement(section, "accesslist"))) {
        const Attributes a(node);
        DcmAccess access;
        a.Text("aetitle", access.aetitle);
        a.Bool("allowall", access.allowall);
        // With allowall set, the entry's children are not read at all.
        if (!access.allowall) {
            for (TiXmlElement* child : Elements(node)) {
                std::string alias;
                Attributes(child).Text("alias", alias);
                DcmEntity entity;
                // An alias that names no added modality, such as one dropped for a duplicate AE
                // title, is only warned about.
                if (entities.FindEntityByAlias(alias, entity))
                    access.AddEntity(entity);
                else
                    OFLOG_WARN(log, "Config: no modality found named '" << alias << "' (access entry ignored)");
            }
            // An entry that allows nobody stays so: the configuration program tells the user
            // that no modality will be able to connect, and the router holds to that.
            if (access.entities.empty())
                OFLOG_WARN(log,
                           "Config: access list for '" << access.aetitle << "' is empty (no modality may connect)");
        }
        // Only the first entry for a title is added; a later one can only narrow it.
        DcmAccess* earlier = entities.accesslist.FindAccess(access.aetitle);
        if (earlier == nullptr) {
            entities.accesslist.Add(access);
            continue;
        }
        // Two entries for one title: neither may widen the other, so only a caller that both
        // admit may connect.
        OFLOG_WARN(log, "Config: access list for '"
                            << access.aetitle
                            << "' is given twice (only modalities that both entries allow may connect)");
        // For example, if the earlier entry allows A, B and C and the later one allows B and D,
        // the earlier keeps only B. A later allowall changes nothing; an earlier allowall takes
        // the later entry's list whole.
        if (access.allowall)
            continue;
        if (earlier->allowall) {
            earlier->allowall = false;
            earlier->entities = access.entities;
        } else {
            // Entities are matched by AE title through HasEntity, not by alias.
            earlier->entities.remove_if(
                [&](const DcmEntity& entity) { return !DcmEntities::HasEntity(access.entities, entity.aetitle); });
        }
    }
}

// Reads the forward settings and rules. A rule whose AE title is not among the entities is
// dropped. Other rules are kept even when they can forward nothing, with one warning each when
// switched on.
void DcmConfiguration::ReadForward(XMLParser& xml)
{
    OFLogger& log = RouterLogger();
    TiXmlElement* section = ChildElement(xml.getRoot(), "forward");
    const Attributes forward(section);
    forward.Bool("enable", enableforward);
    forward.Bool("asynchron", asynchron);
    forward.Text("storefolder", storefolder);
    forward.Int("retries", retries, 0, 65535);
    forward.Int("waittime", waittime, 1, 65535);
    forward.Int("maxprocesses", maxprocesses, 0, 65535);

    for (TiXmlElement* node : Elements(ChildElement(section, "forwardlist"))) {
        const Attributes a(node);
        Dicom::Rule rule;
        a.Int("status", rule.status, 0, 1);
        a.Text("description", rule.description);
        a.Int("type", rule.type, 0, 1);
        a.Int("priority", rule.priority, 0, 2);
        a.Text("aetitle", rule.aetitle);
        if (!entities.EntityExists(rule.aetitle)) {
            OFLOG_WARN(log, "Config: Cannot find AETitle '" << rule.aetitle << "' in host list (ignore forward rule)");
            continue;
        }
        // A rule that is switched on but cannot match anything is said so once, here: its
        // datasets are never forwarded by it (rather than forwarded on a test not made).
        const int n = static_cast<int>(forwardrules.size()) + 1;
        // Warns only for rules with status 1; a switched-off rule is not reported.
        auto forwardsNothing = [&](const std::string& why) {
            if (rule.status == 1)
                OFLOG_WARN(log, "Config: forward rule " << n << " ('" << rule.description << "' to '" << rule.aetitle
                                                        << "') " << why << "; the rule forwards nothing");
        };
        if (rule.IsConditional()) {
            // The list type starts from the value the rule's condition list already has and is
            // written back after reading.
            int listtype = rule.conditions->GetListType();
            a.Int("listtype", listtype, 0, 1);
            rule.conditions->SetListType(listtype);
            for (TiXmlElement* child : Elements(node)) {
                const Attributes c(child);
                Dicom::Condition condition;
                c.Int("type", condition.type, 0, 5);
                std::string problem;
                // A tag key that fails to parse becomes kNoTagKey. Only condition types 4 and 5
                // report this here; for the other types, Unusable judges the condition.
                if (const char* text = c.Raw("tagkey")) {
                    if (!Dicom::parseTagKey(text, condition.tagkey)) {
                        condition.tagkey = Dicom::kNoTagKey;
                        if (condition.type == 4 || condition.type == 5)
                            problem = std::string("invalid tag key '") + text + "'";
                    }
                }
                // A tag-key problem is reported instead of Unusable's. The condition is added
                // either way, numbered by its position in the rule.
                if (problem.empty())
                    problem = condition.Unusable();
                if (!problem.empty())
                    forwardsNothing("condition " + std::to_string(rule.conditions->size() + 1) +
                                    " cannot be evaluated (" + problem + ")");
                c.Text("tagcomparevalue", condition.tagcomparevalue);
                c.Text("aetitle", condition.aetitle);
                c.Int("timestart", condition.timestart, 0, 23);
                c.Int("timeend", condition.timeend, 0, 23);
                c.Int("daystart", condition.daystart, 0, 6);
                c.Int("dayend", condition.dayend, 0, 6);
                c.Bool("istrue", condition.istrue);
                rule.conditions->Add(condition);
            }
            // A conditional rule without condition children is still kept, only warned about.
            if (rule.conditions->empty())
                forwardsNothing("has no conditions");
        } else if (rule.type != 0) {
            forwardsNothing("has no valid type (0 always, 1 with conditions)");
        }
        // Every rule that passed the AE-title check is added, usable or not, so a later save
        // writes it back.
        forwardrules.Add(rule);
    }
    // Runs after the whole list is read, so forwarding is switched off only when no rule at all
    // was kept.
    DisableForwardWithoutRules();
}

// Shared by ReadForward and RefuseSelfForwardRules: enabled forwarding with an empty rule list is
// turned off with a warning.
void DcmConfiguration::DisableForwardWithoutRules()
{
    if (enableforward && forwardrules.empty()) {
        OFLOG_WARN(RouterLogger(), "Config: there are no forward rules configured (forward module disabled)");
        enableforward = false;
    }
}

// Removes each switched-on rule that would send to the router itself and returns how many were
// removed. A rule is refused when its AE title equals the router's own. It is also refused when
// its entity's port equals an enabled, nonzero listening port and isOwnHost says the hostname is
// this machine. Example: insecure listening on 104 and an entity at port 104 on our host refuses
// the rule. With an empty isOwnHost, only the title test applies.
int DcmConfiguration::RefuseSelfForwardRules(const std::function<bool(const std::string& host)>& isOwnHost)
{
    std::vector<int> refused;
    for (const Dicom::Rule& rule : forwardrules) {
        if (rule.status != 1)
            continue; // a rule that is off sends nothing
        std::string why;
        DcmEntity entity;
        if (rule.aetitle == aetitle) {
            why = "its own AE title";
        } else if (entities.FindEntity(rule.aetitle, entity)) {
            const bool ownPort = (enableinsecure && insecureport != 0 && entity.port == insecureport) ||
                                 (enablesecure && secureport != 0 && entity.port == secureport);
            // Only an entity at one of the router's ports is looked up (a name may take the
            // resolver a while).
            if (ownPort && isOwnHost && isOwnHost(entity.hostname))
                why = "'" + entity.hostname + "' port " + std::to_string(entity.port) + " is its own address and port";
        }
        if (why.empty())
            continue;
        OFLOG_WARN(RouterLogger(), "Config: forward rule " << rule.index + 1 << " ('" << rule.description << "' to '"
                                                           << rule.aetitle << "') sends to the router itself (" << why
                                                           << "); forward rule ignored");
        refused.push_back(rule.index);
    }
    // Removal waits until the loop over forwardrules is done, so the list is not changed while it
    // is walked.
    for (const int index : refused)
        forwardrules.Remove(index);
    // Forwarding is switched off when the removals leave no rules.
    if (!refused.empty())
        DisableForwardWithoutRules();
    return static_cast<int>(refused.size());
}

// Entries missing either attribute are skipped; the rest go to aemapping in file order.
void DcmConfiguration::ReadAEMapping(XMLParser& xml)
{
    TiXmlElement* section = ChildElement(xml.getRoot(), "aemapping");
    Attributes(section).Bool("enable", enableaemapping);
    for (TiXmlElement* node : Elements(ChildElement(section, "aemappinglist"))) {
        const char* incoming = XMLParser::getAttribute(node, "incomingae");
        const char* outgoing = XMLParser::getAttribute(node, "outgoingae");
        if (incoming != nullptr && outgoing != nullptr)
            aemapping.AddEntry(incoming, outgoing);
    }
}

// loadSection is given ConvertVersion2Attributes to call on a version-2 attribute list; its result
// decides, in ReadXMLConfiguration, whether the file is rewritten.
bool DcmConfiguration::ReadAttributes(XMLParser& xml)
{
    return attributes.loadSection(xml.getRoot(), enableattributes,
                                  [this, &xml](TiXmlNode* list) { ConvertVersion2Attributes(&xml, list); });
}
