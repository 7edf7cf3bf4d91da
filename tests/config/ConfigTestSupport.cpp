/*
 * Turns a DcmConfiguration into text and gives the configuration tests small helpers for fixtures
 * and logs. Describe walks every group of settings in a fixed order, one group per line, and
 * prints each entity through one local helper, so the entity list and the copies inside the access
 * list come out alike. Tests compare two configurations by comparing their two texts, so a failure
 * shows the differing line. Version3 and DataFile build fixture text and paths, XmlLintErrors runs
 * the external xmllint program, and WarningsAndErrors filters a log capture.
 */
#include "ConfigTestSupport.h"

#include "Dicom/core/DcmUtils.h"

#include <sstream>

namespace ConfigTest {

namespace {

// Shared by the entity list and the allowed entities of each access entry, so a pass phrase that
// differs between an entity and its copy shows up as a text difference; pass phrases are printed
// in the clear.
void DescribeEntity(std::ostringstream& out, const DcmEntity& e)
{
    out << "alias=" << e.alias << " aetitle=" << e.aetitle << " hostname=" << e.hostname << " port=" << e.port
        << " enableconversion=" << e.enableconversion << " preferredsyntax=" << e.preferredsyntax
        << " deflatednonimage=" << e.deflatednonimage << " secure=" << e.secure << " authenticate=" << e.authenticate
        << " privatekeyfile=" << e.privatekeyfile << " certificatefile=" << e.certificatefile
        << " privatepassword=" << e.privatepassword << " certverification=" << e.certverification << "\n";
}

} // namespace

std::string Describe(const DcmConfiguration& c)
{
    std::ostringstream out;
    // No std::boolalpha is set on the stream, so bool fields print as 0 or 1.
    out << "logmode=" << c.logmode << " logmaxsize=" << c.logmaxsize << " logmaxcount=" << c.logmaxcount
        << " loglevel=" << c.loglevel << "\n";
    out << "aetitle=" << c.aetitle << " enableinsecure=" << c.enableinsecure << " insecureport=" << c.insecureport
        << " enablesecure=" << c.enablesecure << " secureport=" << c.secureport
        << " maxassociations=" << c.maxassociations << " maxassociationsae=" << c.maxassociationsae
        << " maxpdu=" << c.maxpdu << " enablesearchforall=" << c.enablesearchforall
        << " enablepseudo=" << c.enablepseudo << " rejectwithoutimplementationuid=" << c.rejectwithoutimplementationuid
        << " acceptunknownsop=" << c.acceptunknownsop << " dimsetimeout=" << c.dimsetimeout
        << " acsetimeout=" << c.acsetimeout << "\n";
    out << "privatekeyfile=" << c.privatekeyfile << " certificatefile=" << c.certificatefile
        << " privatepassword=" << c.privatepassword << " trustedcertificatedir=" << c.trustedcertificatedir
        << " cyphersuites=" << c.cyphersuites << " readseedfile=" << c.readseedfile
        << " writeseedfile=" << c.writeseedfile << " certverification=" << c.certverification
        << " dhparamfile=" << c.dhparamfile << "\n";
    // One line per trusted certificate file, in the container's order, so a change of order also
    // counts as a difference.
    for (const auto& file : c.trustedcertfiles)
        out << "trustedcertfile=" << file << "\n";

    const auto& j = c.codecparams.jpeg;
    // Values are printed by position without names, so the order of this list is what makes two
    // texts line up. Fields after the "not stored:" marker are printed too, so a test that changes
    // one must put it back to its default before comparing with a read-back copy.
    out << "jpeg " << j.enccolorconversion << " " << j.deccolorconversion << " " << j.planar << " "
        << j.predictor6workaround << " " << j.uidcreation << " " << j.huffmanoptimize << " " << j.smoothing << " "
        << j.compressedbits << " " << j.fragmentsize << " " << j.createoffsettable << " " << j.subsampling << " "
        << j.useybr422 << " " << j.secondarycapture << " " << j.acceptwrongpalettetags << " " << j.acrnemacompatibility
        << " " << j.truelossless << " " << j.sv << " " << j.pt << " " << j.quality << " not stored: " << j.windowType
        << " " << j.windowParameter << " " << j.voiCenter << " " << j.voiWidth << " " << j.roiLeft << " " << j.roiTop
        << " " << j.roiWidth << " " << j.roiHeight << " " << j.usePixelValues << " " << j.useModalityRescale << "\n";
    const auto& r = c.codecparams.rle;
    out << "rle " << r.createSOPInstanceUID << " " << r.reverseDecompressionByteOrder << " " << r.fragmentSize << " "
        << r.createOffsetTable << " " << r.convertToSC << "\n";
    const auto& k = c.codecparams.jpeg2000;
    out << "jpeg2000 " << k.uidcreation << " " << k.createoffsettable << " " << k.fragmentsize << " "
        << k.secondarycapture << " " << k.ignoreoffsettable << " " << k.ratio << "\n";
    const auto& l = c.codecparams.jpegls;
    out << "jpegls " << l.deviation << " " << l.optionsenabled << " " << l.t1 << " " << l.t2 << " " << l.t3 << " "
        << l.reset << " " << l.limit << " " << l.prefercookedmode << " " << l.fragmentsize << " " << l.uidcreation
        << " " << l.secondarycapture << " " << l.createoffsettable << " " << l.planar << " " << l.ignoreoffsettable
        << " " << l.interleavemode << "\n";

    // Entities are listed first, then each access entry followed by its indented allowed entities.
    for (const auto& e : c.entities.entitylist) {
        out << "entity ";
        DescribeEntity(out, e);
    }
    for (const auto& a : c.entities.accesslist) {
        out << "access aetitle=" << a.aetitle << " allowall=" << a.allowall << "\n";
        for (const auto& e : a.entities) {
            out << "  allowed ";
            DescribeEntity(out, e);
        }
    }

    out << "forward enable=" << c.enableforward << " asynchron=" << c.asynchron << " maxprocesses=" << c.maxprocesses
        << " storefolder=" << c.storefolder << " retries=" << c.retries << " waittime=" << c.waittime << "\n";
    for (const auto& rule : c.forwardrules) {
        out << "rule index=" << rule.index << " status=" << rule.status << " description=" << rule.description
            << " type=" << rule.type << " priority=" << rule.priority << " aetitle=" << rule.aetitle
            << " listtype=" << rule.conditions->GetListType() << " counter=" << rule.conditions->counter << "\n";
        for (const auto& cond : *rule.conditions)
            out << "  condition index=" << cond.index << " type=" << cond.type
                << " tagkey=" << Dicom::tagKeyToString(cond.tagkey) << " tagcomparevalue=" << cond.tagcomparevalue
                << " aetitle=" << cond.aetitle << " time=" << cond.timestart << ".." << cond.timeend
                << " days=" << cond.daystart << ".." << cond.dayend << " istrue=" << cond.istrue << "\n";
    }

    out << "attributes enable=" << c.enableattributes << "\n";
    for (const auto& rule : c.attributes) {
        out << "attribute name=" << rule->GetName() << " description=" << rule->GetDescription()
            << " listtype=" << rule->GetConditions().getListType() << "\n";
        for (const auto& action : rule->GetActions())
            out << "  action type=" << action->getType() << " description=" << action->getDescription()
                << " tagkey=" << Dicom::tagKeyToString(action->getTagKey())
                << " seqkey=" << Dicom::tagKeyToString(action->getSeqKey()) << " seqitem=" << action->getSeqItem()
                << "\n";
        for (const auto& condition : rule->GetConditions())
            out << "  condition type=" << condition->getType() << " description=" << condition->getDescription()
                << " istrue=" << condition->isTrue() << " isregex=" << condition->isRegex() << "\n";
    }

    out << "aemapping enable=" << c.enableaemapping << "\n";
    // Mapping entries print in the order Entries yields them.
    for (const auto& [incoming, outgoing] : c.aemapping.Entries())
        out << "  " << incoming << " -> " << outgoing << "\n";
    // Also printed, so a configuration read from an enciphered file differs from one read in plain
    // text until this flag is set equal.
    out << "passwordsEnciphered=" << c.passwordsEnciphered << "\n";
    return out.str();
}

std::string Version3(const std::string& body)
{
    // The body sits on its own lines between the opening and closing tags; for example, a body of
    // "x" gives the opening tag, a newline, x, a newline, the closing tag and a final newline.
    return "<vedazoriv version=\"3\">\n" + body + "\n</vedazoriv>\n";
}

TestSupport::fs::path DataFile(const std::string& name)
{
    // Resolved against the source tree, not a build folder, so a rewritten golden file lands in
    // the sources.
    return TestSupport::SourceDir() / "tests" / "config" / "data" / name;
}

std::string XmlLintErrors(const TestSupport::fs::path& file)
{
    const auto result = TestSupport::Run({"xmllint", "--noout", file.string()});
    // A zero exit means well-formed; any other code returns the code followed by xmllint's error
    // output and then its standard output.
    if (result.code == 0)
        return {};
    return "xmllint exit " + std::to_string(result.code) + ": " + result.err + result.out;
}

std::vector<TestSupport::LogRecord> WarningsAndErrors(const TestSupport::LogCapture& log)
{
    std::vector<TestSupport::LogRecord> out;
    for (const auto& r : log.Records())
        if (r.level >= TestSupport::kWarn)
            out.push_back(r);
    return out;
}

} // namespace ConfigTest
