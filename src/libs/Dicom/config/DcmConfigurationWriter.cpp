// Writing the configuration as router.xml.

#include "Dicom/config/DcmConfiguration.h"

#include "Dicom/config/DcmConfigurationException.h"
#include "Dicom/config/DcmPassphraseCipher.h"
#include "Dicom/core/DcmConfigurationXml.h"
#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"
#include "common/SystemHelpers.h"
#include "common/XMLParser.h"

#include <cerrno>
#include <exception>
#include <iterator>

using ConfigXml::ChildElement;
using ConfigXml::Writer;

namespace {

// Enciphers the pass phrases of one save; the first failure is kept, so the save can refuse to
// write a file that would lose a pass phrase.
class PassphraseWriter {
public:
    // Takes the cipher by value and owns it for the whole save.
    explicit PassphraseWriter(Dicom::DcmPassphraseCipher cipher) : cipher_(std::move(cipher)) {}
    // Returns what Encrypt left in stored, even after a failure, so writing goes on; only the
    // first error message is kept.
    std::string operator()(const std::string& plain)
    {
        std::string stored, error;
        if (!cipher_.Encrypt(plain, stored, error) && error_.empty())
            error_ = error;
        return stored;
    }
    const std::string& Error() const { return error_; }

private:
    Dicom::DcmPassphraseCipher cipher_;
    std::string error_;
};

// Adds a named child under parent. A null result becomes an exception, which SaveXMLConfiguration
// catches and logs.
TiXmlNode* AddChild(TiXmlNode* parent, const char* name)
{
    TiXmlNode* child = XMLParser::addChildToChild(parent, name);
    if (child == nullptr)
        throw DcmConfigurationException(std::string("failed to add ") + name + " node");
    return child;
}

} // namespace

// Builds the whole document in memory and saves it only when WriteDocument succeeds, so a refused
// configuration leaves the file on disk as it was. Logs the reason and returns false on any
// failure.
bool DcmConfiguration::SaveXMLConfiguration(const std::string& path)
{
    OFLogger& log = RouterLogger();
    std::string error;
    XMLParser xml;
    try {
        if (WriteDocument(xml, error) && xml.save(path.c_str()))
            return true;
        // A failure without a message from WriteDocument comes from the save, and errno supplies
        // its text.
        if (error.empty())
            error = GetSystemErrorText(errno);
    } catch (const std::exception& e) {
        error = e.what();
    }
    OFLOG_ERROR(log, "Config: failed to save XML configuration file '" << path << "' (" << error << ")");
    return false;
}

// Writes every section under the root in a fixed order. It returns false with error set when the
// root cannot be made, when two access entries share an AE title, or when a pass phrase could not
// be enciphered. Exceptions from AddChild pass through to the caller.
bool DcmConfiguration::WriteDocument(XMLParser& xml, std::string& error)
{
    PassphraseWriter encipher(InstallationCipher());
    // The root name the reader requires, so a saved file loads again.
    xml.setRootName("vedazoriv");
    TiXmlElement* root = xml.getRoot();
    if (root == nullptr) {
        error = "cannot create the root element";
        return false;
    }
    // Version 3 marks the file as current, so the reader neither renumbers syntaxes nor rewrites
    // it.
    XMLParser::setAttribute(root, "version", "3");

    const Writer common(AddChild(root, "common"));
    common.Int("logmode", logmode);
    common.Int("logmaxsize", logmaxsize);
    common.Int("logmaxcount", logmaxcount);
    common.Int("loglevel", loglevel);

    const Writer dicom(AddChild(root, "dicom"));
    dicom.Text("aetitle", aetitle);
    dicom.Bool("enableinsecure", enableinsecure);
    dicom.Int("insecureport", insecureport);
    dicom.Bool("enablesecure", enablesecure);
    dicom.Int("secureport", secureport);
    dicom.Int("maxassociations", maxassociations);
    dicom.Int("maxassociationsae", maxassociationsae);
    dicom.Int("maxpdu", maxpdu);
    dicom.Bool("enablesearchforall", enablesearchforall);
    dicom.Bool("enablepseudo", enablepseudo);
    dicom.Bool("rejectwithoutimplementationuid", rejectwithoutimplementationuid);
    dicom.Bool("acceptunknownsop", acceptunknownsop);
    dicom.Int("dimsetimeout", dimsetimeout);
    dicom.Int("acsetimeout", acsetimeout);

    TiXmlNode* sslNode = AddChild(root, "ssl");
    const Writer ssl(sslNode);
    ssl.Text("privatekeyfile", privatekeyfile);
    ssl.Text("certificatefile", certificatefile);
    // Each pass phrase goes through encipher; a failure is only noted here and checked at the end.
    ssl.Text("privatepassword", encipher(privatepassword));
    ssl.Text("trustedcertificatedir", trustedcertificatedir);
    ssl.Text("cyphersuites", cyphersuites);
    ssl.Text("readseedfile", readseedfile);
    ssl.Text("writeseedfile", writeseedfile);
    ssl.Int("certverification", certverification);
    ssl.Text("dhparamfile", dhparamfile);
    // The list element is written only when there are files to list.
    if (!trustedcertfiles.empty()) {
        TiXmlNode* list = AddChild(sslNode, "trustedcertfiles");
        for (const std::string& file : trustedcertfiles)
            Writer(AddChild(list, "trustedcertfile")).Text("filename", file);
    }

    const Dicom::DcmJpegParams& j = codecparams.jpeg;
    const Writer jpeg(AddChild(root, "jpeg"));
    jpeg.Int("enccolorconversion", j.enccolorconversion);
    jpeg.Int("deccolorconversion", j.deccolorconversion);
    jpeg.Int("planar", j.planar);
    jpeg.Bool("predictor6workaround", j.predictor6workaround);
    jpeg.Int("uidcreation", j.uidcreation);
    jpeg.Bool("huffmanoptimize", j.huffmanoptimize);
    jpeg.Int("smoothing", j.smoothing);
    jpeg.Int("compressedbits", j.compressedbits);
    jpeg.Int("fragmentsize", j.fragmentsize);
    jpeg.Bool("createoffsettable", j.createoffsettable);
    jpeg.Int("subsampling", j.subsampling);
    jpeg.Bool("useybr422", j.useybr422);
    jpeg.Bool("secondarycapture", j.secondarycapture);
    jpeg.Bool("acceptwrongpalettetags", j.acceptwrongpalettetags);
    jpeg.Bool("acrnemacompatibility", j.acrnemacompatibility);
    jpeg.Bool("truelossless", j.truelossless);
    jpeg.Int("sv", j.sv);
    jpeg.Int("pt", j.pt);
    jpeg.Int("quality", j.quality);

    const Dicom::DcmJpeg2000Params& k = codecparams.jpeg2000;
    const Writer jpeg2000(AddChild(root, "jpeg2000"));
    jpeg2000.Int("uidcreation", k.uidcreation);
    jpeg2000.Bool("createoffsettable", k.createoffsettable);
    jpeg2000.Int("fragmentsize", k.fragmentsize);
    jpeg2000.Bool("secondarycapture", k.secondarycapture);
    jpeg2000.Bool("ignoreoffsettable", k.ignoreoffsettable);
    jpeg2000.Int("ratio", k.ratio);

    const Dicom::DcmJpegLsParams& l = codecparams.jpegls;
    const Writer jpegls(AddChild(root, "jpegls"));
    jpegls.Int("deviation", l.deviation);
    jpegls.Bool("optionsenabled", l.optionsenabled);
    jpegls.Int("t1", l.t1);
    jpegls.Int("t2", l.t2);
    jpegls.Int("t3", l.t3);
    jpegls.Int("reset", l.reset);
    jpegls.Int("limit", l.limit);
    jpegls.Bool("prefercookedmode", l.prefercookedmode);
    jpegls.Int("fragmentsize", l.fragmentsize);
    jpegls.Int("uidcreation", l.uidcreation);
    jpegls.Bool("secondarycapture", l.secondarycapture);
    jpegls.Bool("createoffsettable", l.createoffsettable);
    jpegls.Int("planar", l.planar);
    jpegls.Bool("ignoreoffsettable", l.ignoreoffsettable);
    jpegls.Int("interleavemode", l.interleavemode);

    TiXmlNode* entitiesNode = AddChild(root, "entities");
    if (!entities.entitylist.empty()) {
        TiXmlNode* list = AddChild(entitiesNode, "entitylist");
        for (const DcmEntity& entity : entities.entitylist) {
            const Writer e(AddChild(list, "entity"));
            e.Text("alias", entity.alias);
            e.Text("aetitle", entity.aetitle);
            e.Text("hostname", entity.hostname);
            e.Int("port", entity.port);
            e.Bool("enableconversion", entity.enableconversion);
            // Written in the numbering held in memory, which the reader takes unchanged from a
            // version-3 file.
            e.Int("preferredsyntax", entity.preferredsyntax);
            e.Bool("deflatednonimage", entity.deflatednonimage);
            e.Bool("secure", entity.secure);
            e.Bool("authenticate", entity.authenticate);
            e.Text("privatekeyfile", entity.privatekeyfile);
            e.Text("certificatefile", entity.certificatefile);
            e.Text("privatepassword", encipher(entity.privatepassword));
            e.Int("certverification", entity.certverification);
        }
    }
    // A file with two entries for one title would let the reader choose who may call: such a
    // configuration is not written.
    for (auto access = entities.accesslist.begin(); access != entities.accesslist.end(); ++access) {
        // Each entry is compared with every later one, and the first duplicate found stops the
        // write before any access entry is added.
        for (auto later = std::next(access); later != entities.accesslist.end(); ++later) {
            if (later->aetitle == access->aetitle) {
                error = "two access entries for the AE title '" + access->aetitle + "'";
                return false;
            }
        }
    }
    if (!entities.accesslist.empty()) {
        TiXmlNode* list = AddChild(entitiesNode, "accesslist");
        for (const DcmAccess& access : entities.accesslist) {
            TiXmlNode* node = AddChild(list, "access");
            const Writer a(node);
            a.Text("aetitle", access.aetitle);
            a.Bool("allowall", access.allowall);
            for (const DcmEntity& entity : access.entities)
                Writer(AddChild(node, "accessentries")).Text("alias", entity.alias);
        }
    }

    TiXmlNode* forwardNode = AddChild(root, "forward");
    const Writer forward(forwardNode);
    forward.Bool("enable", enableforward);
    forward.Bool("asynchron", asynchron);
    forward.Text("storefolder", storefolder);
    forward.Int("retries", retries);
    forward.Int("waittime", waittime);
    forward.Int("maxprocesses", maxprocesses);
    if (!forwardrules.empty()) {
        TiXmlNode* list = AddChild(forwardNode, "forwardlist");
        for (const Dicom::Rule& rule : forwardrules) {
            TiXmlNode* node = AddChild(list, "action");
            const Writer r(node);
            r.Int("status", rule.status);
            r.Text("description", rule.description);
            r.Int("type", rule.type);
            r.Int("priority", rule.priority);
            r.Text("aetitle", rule.aetitle);
            // listtype is written for every rule, but conditions only for conditional ones.
            r.Int("listtype", rule.conditions->GetListType());
            if (!rule.IsConditional())
                continue;
            for (const Dicom::Condition& condition : *rule.conditions) {
                const Writer c(AddChild(node, "condition"));
                c.Int("type", condition.type);
                // Written as text that the reader turns back into a key with parseTagKey.
                c.Text("tagkey", Dicom::tagKeyToString(condition.tagkey));
                c.Text("tagcomparevalue", condition.tagcomparevalue);
                c.Text("aetitle", condition.aetitle);
                c.Int("timestart", condition.timestart);
                c.Int("timeend", condition.timeend);
                c.Int("daystart", condition.daystart);
                c.Int("dayend", condition.dayend);
                c.Bool("istrue", condition.istrue);
            }
        }
    }

    // The attribute rules go between the forward and aemapping sections.
    WriteAttributes(xml);

    TiXmlNode* mappingNode = AddChild(root, "aemapping");
    Writer(mappingNode).Bool("enable", enableaemapping);
    if (!aemapping.Empty()) {
        TiXmlNode* list = AddChild(mappingNode, "aemappinglist");
        for (const auto& [incoming, outgoing] : aemapping.Entries()) {
            const Writer m(AddChild(list, "aemapping"));
            m.Text("incomingae", incoming);
            m.Text("outgoingae", outgoing);
        }
    }

    // The whole document is built before this check. Returning false here keeps
    // SaveXMLConfiguration from saving it.
    if (!encipher.Error().empty()) {
        error = "cannot encipher pass phrase: " + encipher.Error();
        return false;
    }
    return true;
}

void DcmConfiguration::WriteAttributes(XMLParser& xml)
{
    // Failures are logged by the rule list ("Config: failed to save attribute rules (...)") and
    // the other sections are written all the same.
    attributes.saveSection(xml.getRoot(), enableattributes);
}
