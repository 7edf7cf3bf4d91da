// The store pipeline without a network: a received object in each form goes through each
// combination of the steps that may change it and of forwarding, on the router's own handlers for
// pseudonymisation, attribute rules, plug-ins and reports and on recording ones for routing and
// forwarding; and the objects the pipeline refuses or answers with a warning.

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/DcmUtils.h"
#include "Dicom/plugin/DcmPlugin.h"
#include "router/routing/RouterStoreHandlers.h"
#include "router/routing/StorePipeline.h"
#include "router/routing/VedAzorivScp.h"
#include "support/DicomFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <tinyxml.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;
using Form = Dicom::ReceivedObject::Form;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.50.1";
constexpr const char* kName = "Doe^Jane";
constexpr const char* kPatientId = "P123";
constexpr const char* kInstitution = "Example Hospital";
constexpr const char* kPluginMark = "seen by a plug-in";
constexpr AssociationNumber kNumber = 7;

std::string Padded(std::string value, char pad)
{
    if (value.size() % 2 != 0)
        value += pad;
    return value;
}

// A CT object as a sender encodes it, in explicit VR little endian (no SOP Instance UID when
// `instance` is empty).
std::vector<uint8_t> ObjectBytes(const std::string& instance = kInstance)
{
    DatasetEncoder encoder;
    encoder.Element(0x0008, 0x0016, "UI", Padded(UID_CTImageStorage, '\0'));
    if (!instance.empty())
        encoder.Element(0x0008, 0x0018, "UI", Padded(instance, '\0'));
    encoder.Element(0x0008, 0x0060, "CS", "CT")
        .Element(0x0010, 0x0010, "PN", Padded(kName, ' '))
        .Element(0x0010, 0x0020, "LO", Padded(kPatientId, ' '));
    return encoder.bytes;
}

// The received object in `form`, its bytes borrowed from `bytes`.
Dicom::ReceivedObject Received(const std::vector<uint8_t>& bytes, Form form)
{
    Dicom::BoundedDatasetParser parser(EXS_LittleEndianExplicit);
    parser.Stream().write(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    EXPECT_EQ(parser.Finish(), Dicom::BoundedDatasetParser::Result::Parsed);
    if (form == Form::Scanned) {
        Dicom::ObjectBytes asReceived;
        asReceived.bytes = bytes;
        asReceived.transferSyntax = EXS_LittleEndianExplicit;
        Dicom::getSopUids(parser.Release().get(), asReceived.sopClassUid, asReceived.sopInstanceUid);
        return Dicom::ReceivedObject::Scanned(asReceived);
    }
    return form == Form::Read ? Dicom::ReceivedObject::Read(parser.Release())
                              : Dicom::ReceivedObject::ReadKept(parser.Release(), bytes);
}

// What a handler was given of an object.
struct Seen {
    bool given = false;
    Form form = Form::Read;
    bool hasDataset = false;
    bool receivedBytes = false; // the bytes as they arrived, not a copy
    std::string name;
    std::string institution;
    std::string mark;

    void Take(DcmDataset* dataset, std::span<const unsigned char> bytes, const std::vector<uint8_t>& arrived)
    {
        given = true;
        hasDataset = dataset != nullptr;
        receivedBytes = !bytes.empty() && bytes.data() == arrived.data() && bytes.size() == arrived.size();
        if (dataset != nullptr) {
            name = Text(*dataset, DCM_PatientName);
            institution = Text(*dataset, DCM_InstitutionName);
            mark = Text(*dataset, DCM_StudyDescription);
        }
    }
};

// A destination that records what it was sent and answers with `answer` (or fails with `failure`).
class RecordingRouting final : public StoreRouting {
public:
    explicit RecordingRouting(const std::vector<uint8_t>& arrived) : arrived_(&arrived) {}
    bool RouterCalled() const override { return routerCalled; }
    bool HasDestination() const override { return !routerCalled && hasDestination; }
    bool PassesThrough(const std::string&, E_TransferSyntax) const override { return true; }
    OFCondition Store(const Dicom::ReceivedObject& object, Uint16& status) override
    {
        const Dicom::ObjectBytes* asReceived = object.AsReceived();
        seen.Take(object.Dataset(), asReceived != nullptr ? asReceived->bytes : std::span<const unsigned char>(),
                  *arrived_);
        seen.form = object.GetForm();
        status = answer;
        return failure;
    }

    bool routerCalled = false;
    bool hasDestination = true;
    Uint16 answer = 0xB000;
    OFCondition failure = EC_Normal;
    Seen seen;

private:
    const std::vector<uint8_t>* arrived_;
};

// A forward module that records what it was offered and where it was spooled.
class RecordingForwarding final : public StoreForwarding {
public:
    explicit RecordingForwarding(const std::vector<uint8_t>& arrived) : arrived_(&arrived) {}
    Dicom::DcmForward::Selection Select(DcmDataset* dataset, Dicom::DcmSpoolObject::Bytes asReceived,
                                        const std::string& calling, const std::string&, AssociationNumber) override
    {
        seen.Take(dataset, asReceived, *arrived_);
        this->calling = calling;
        Dicom::DcmForward::Selection selection;
        selection.selected = 1;
        selection.destinations = {"BACKUP"};
        selection.object = Dicom::DcmSpoolObject::From(dataset, asReceived);
        return selection;
    }
    Dicom::ForwardResult Spool(const Dicom::DcmForward::Selection& selection, const std::string&,
                               AssociationNumber) override
    {
        spooled = true;
        spooledFromBytes = selection.object.FromBytes();
        spoolThread = std::this_thread::get_id();
        return result;
    }

    Dicom::ForwardResult result = Dicom::ForwardResult::Spooled;
    Seen seen;
    std::string calling;
    bool spooled = false;
    bool spooledFromBytes = false;
    std::thread::id spoolThread;

private:
    const std::vector<uint8_t>* arrived_;
};

// A plug-in's dataset handler that marks every dataset it is given and notes what it saw.
class MarkingHandler final : public DcmPlugin::DatasetHandler {
public:
    explicit MarkingHandler(Seen& seen) : seen_(seen) {}
    void release() override {}
    bool canHandle(const DcmPlugin::DatasetInfo*) override { return true; }
    bool handle(const DcmPlugin::DatasetInfo* info, uint64_t*) override
    {
        seen_.Take(info->dataset, {}, {});
        return info->dataset->putAndInsertString(DCM_StudyDescription, kPluginMark).good();
    }

private:
    Seen& seen_;
};

// A pseudonymiser that fails, by a condition or by an exception.
class FailingPseudonymiser final : public StorePseudonymiser {
public:
    explicit FailingPseudonymiser(OFCondition result, bool throws = false) : result_(result), throws_(throws) {}
    OFCondition Pseudonymise(AssociationNumber, DcmDataset&) override
    {
        if (throws_)
            throw std::runtime_error("pseudonymiser failed");
        return result_;
    }

private:
    OFCondition result_;
    bool throws_;
};

// One object through a pipeline on the router's handlers, except routing and forwarding.
class StorePipelineTest : public ::testing::Test {
protected:
    StorePipelineTest()
    {
        TiXmlDocument rules;
        rules.Parse(R"(<attributes><attribute name="Institution" description="">
              <actionlist><action type="0" description="" tagkey="00080080" seqkey="ffffffff" seqitem="-2"
                                  tagvalue="Example Hospital" /></actionlist>
              <conditionlist listtype="0"><condition type="2" description="" istrue="true" isregex="false"
                                                     match="MODALITY" /></conditionlist>
            </attribute></attributes>)");
        configuration.attributes.loadRules(rules.RootElement(), {});
        EXPECT_EQ(configuration.attributes.size(), 1u);
        marking.registerHandler(new MarkingHandler(pluginSeen));
        std::memset(&response, 0, sizeof response);
    }

    // The receive's part: the object in the form it arrived in, brought down to what the
    // pipeline allows once it has come (unless `limit` is false: the configuration changed after
    // that), then the pipeline's steps; the status to answer.
    Uint16 Store(Form form, bool limit = true)
    {
        Dicom::ReceivedObject object = Received(bytes, form);
        StorePipeline pipeline(configuration, Handlers());
        if (limit) {
            EXPECT_TRUE(pipeline.LimitForm(object, call.sopClassUid, nullptr).good());
        }
        return pipeline.Run(call, object, nullptr);
    }

    StoreHandlers Handlers()
    {
        return StoreHandlers{reports, *pseudonymiser, attributeRules, &plugins, routing, forwarding};
    }

    DcmConfiguration configuration;
    std::vector<uint8_t> bytes = ObjectBytes();
    VedAzorivScp scp{"Quendra", "1", "1"};
    T_DIMSE_C_StoreRSP response;
    ScpStoreReports reports{scp, &response};
    DcmPseudoStep pseudo;
    StorePseudonymiser* pseudonymiser = &pseudo;
    ConfiguredAttributeRules attributeRules{configuration};
    DcmPlugin::HandlerRegistry noHandler{nullptr};
    Seen pluginSeen;
    DcmPlugin::HandlerRegistry marking{nullptr};
    RegisteredPlugins plugins{&noHandler, nullptr};
    RecordingRouting routing{bytes};
    RecordingForwarding recordingForwarding{bytes};
    StoreForwarding* forwarding = &recordingForwarding;
    DcmStopWatch watch;
    StoreCall call{kNumber, "MODALITY", "ARCHIVE", UID_CTImageStorage, kInstance, watch};
};

std::string FormName(Form form)
{
    return form == Form::Read ? "read" : form == Form::ReadKept ? "read-kept" : "scanned";
}

} // namespace

// Every form of a received object through pseudonymisation, an attribute rule and a plug-in's
// dataset handler, each on or off, and forwarding on or off: routing and forwarding get the
// dataset with the changes of every step that ran, and the received bytes only while no step may
// change the object; an object whose bytes are kept is spooled from them on a thread of its own.
TEST_F(StorePipelineTest, FormsAndSettings)
{
    for (Form form : {Form::Read, Form::ReadKept, Form::Scanned}) {
        for (int settings = 0; settings < 16; ++settings) {
            const bool pseudonymise = (settings & 1) != 0;
            const bool rule = (settings & 2) != 0;
            const bool plugin = (settings & 4) != 0;
            const bool forward = (settings & 8) != 0;
            SCOPED_TRACE(FormName(form) + (pseudonymise ? " pseudonymised" : "") + (rule ? " rule" : "") +
                         (plugin ? " plug-in" : "") + (forward ? " forwarded" : ""));
            configuration.enablepseudo = pseudonymise;
            configuration.enableattributes = rule;
            configuration.enableforward = forward;
            plugins = RegisteredPlugins(plugin ? &marking : &noHandler, nullptr);
            routing.seen = {};
            pluginSeen = {};
            recordingForwarding = RecordingForwarding(bytes);

            EXPECT_EQ(Store(form), 0xB000) << "the destination's answer";

            // What goes on as received: the bytes while nothing may change the object, and
            // nothing else when besides no forward rule looks at it.
            const bool changes = pseudonymise || rule || plugin;
            const Form routed = form == Form::Read || changes       ? Form::Read
                                : form == Form::Scanned && !forward ? Form::Scanned
                                                                    : Form::ReadKept;
            // Each step sees the changes of the steps before it.
            EXPECT_EQ(pluginSeen.given, plugin);
            if (plugin) {
                EXPECT_EQ(pluginSeen.name, pseudonymise ? kPatientId : kName);
                EXPECT_EQ(pluginSeen.institution, rule ? kInstitution : "");
            }
            ASSERT_TRUE(routing.seen.given);
            EXPECT_EQ(FormName(routing.seen.form), FormName(routed));
            EXPECT_EQ(routing.seen.receivedBytes, routed != Form::Read);
            EXPECT_EQ(routing.seen.hasDataset, routed != Form::Scanned);
            if (routing.seen.hasDataset) {
                EXPECT_EQ(routing.seen.name, pseudonymise ? kPatientId : kName);
                EXPECT_EQ(routing.seen.institution, rule ? kInstitution : "");
                EXPECT_EQ(routing.seen.mark, plugin ? kPluginMark : "");
            }

            const RecordingForwarding& forwarded = recordingForwarding;
            EXPECT_EQ(forwarded.seen.given, forward);
            EXPECT_EQ(forwarded.spooled, forward);
            if (!forward)
                continue;
            ASSERT_TRUE(forwarded.seen.hasDataset);
            EXPECT_EQ(forwarded.seen.name, routing.seen.name);
            EXPECT_EQ(forwarded.seen.institution, routing.seen.institution);
            EXPECT_EQ(forwarded.seen.mark, routing.seen.mark);
            EXPECT_EQ(forwarded.calling, "MODALITY");
            EXPECT_EQ(forwarded.seen.receivedBytes, routed == Form::ReadKept);
            EXPECT_EQ(forwarded.spooledFromBytes, routed == Form::ReadKept);
            EXPECT_EQ(forwarded.spoolThread != std::this_thread::get_id(), routed == Form::ReadKept);
        }
    }
}

// The objects that are refused (0xA700) or answered with a warning, what went on of them and the
// line that says why.
TEST_F(StorePipelineTest, RefusalsAndWarnings)
{
    FailingPseudonymiser failing(EC_IllegalCall);
    FailingPseudonymiser throwing(EC_Normal, true);
    FailingPseudonymiser nameless(EC_TagNotFound);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Form form;
        bool limit; // false: the configuration changed after the receive brought the form down
        Uint16 status;
        bool routed;
        bool forwarded;
        int level;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"another SOP class than announced", [&] { call.sopClassUid = UID_MRImageStorage; }, Form::ReadKept, true,
         0xA700, false, false, kError, "Dataset does not match SOP class in request"},
        {"scanned, another SOP class than announced",
         [&] {
             call.sopClassUid = UID_MRImageStorage;
             configuration.enableforward = false;
         },
         Form::Scanned, true, 0xA700, false, false, kError, "Dataset check failed"},
        {"no SOP Instance UID", [&] { bytes = ObjectBytes(""); }, Form::Read, true, 0xA700, false, false, kError,
         "Invalid dataset (Invalid SOP Instance UID)"},
        {"pseudonymisation fails", [&] { pseudonymiser = &failing; }, Form::Read, true, 0xA700, false, false, kError,
         "Patient name not removed - dataset neither routed nor forwarded"},
        {"pseudonymisation throws", [&] { pseudonymiser = &throwing; }, Form::Read, true, 0xA700, false, false, kError,
         "Exception during pseudonymization"},
        {"pseudonymisation switched on after a scanned receive", [] {}, Form::Scanned, false, 0xA700, false, false,
         kError, "Patient name not removed - dataset neither routed nor forwarded"},
        {"no Patient ID for a pseudonym, no name left", [&] { pseudonymiser = &nameless; }, Form::Read, true, 0xB000,
         true, true, kWarn, "Anonymization failed"},
        {"not spooled for every destination", [&] { recordingForwarding.result = Dicom::ForwardResult::NotSpooled; },
         Form::ReadKept, true, 0xA700, true, true, kError,
         "Forward failed (dataset not spooled for every destination), report failure status"},
        {"neither routed nor selected",
         [&] {
             routing.routerCalled = true;
             recordingForwarding.result = Dicom::ForwardResult::NotSelected;
         },
         Form::Read, true, 0xB006, false, true, kWarn,
         "No forward scheduled for dataset (and no routing), report warning status"},
        {"router called, spooled", [&] { routing.routerCalled = true; }, Form::Read, true, 0x0000, false, true, kInfo,
         "skip routing of the dataset (called AE is router AE)"},
        {"no store SCU", [&] { routing.hasDestination = false; }, Form::Read, true, 0xA700, false, true, kError,
         "Routing failed (C-STORE scu not initialized)"},
        {"routing fails, forwarding goes on", [&] { routing.failure = EC_IllegalCall; }, Form::ReadKept, true, 0xA700,
         true, true, kError, "Routing failed (Illegal call, perhaps wrong parameters)"},
        {"no forward module", [&] { forwarding = nullptr; }, Form::ReadKept, true, 0xB000, true, false, kError,
         "Forward failed (forward module not available)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration.enablepseudo = true;
        configuration.enableforward = true;
        bytes = ObjectBytes();
        call.sopClassUid = UID_CTImageStorage;
        pseudonymiser = &pseudo;
        forwarding = &recordingForwarding;
        routing = RecordingRouting(bytes);
        recordingForwarding = RecordingForwarding(bytes);
        c.setUp();
        if (c.form != Form::Read)
            configuration.enablepseudo = !c.limit; // a kept or scanned object: nothing may change it
        LogCapture log;

        EXPECT_EQ(Store(c.form, c.limit), c.status);
        EXPECT_EQ(routing.seen.given, c.routed);
        EXPECT_EQ(recordingForwarding.seen.given, c.forwarded);
        EXPECT_TRUE(log.Has(c.level, "SCP-7: " + std::string(c.line))) << log.Dump();
    }
}

// A plug-in may change the configuration while an object goes through the steps: before routing
// and forwarding the object is brought down to what the configuration now allows.
TEST_F(StorePipelineTest, FormIsCheckedAgainAfterThePlugins)
{
    // Forwarding switched on after a scanned receive: the forward rules are given the dataset,
    // read from the bytes, which both roads still take as they came.
    {
        Dicom::ReceivedObject object = Received(bytes, Form::Scanned);
        StorePipeline pipeline(configuration, Handlers());
        ASSERT_TRUE(pipeline.LimitForm(object, call.sopClassUid, nullptr).good());
        ASSERT_EQ(object.GetForm(), Form::Scanned);
        configuration.enableforward = true;
        EXPECT_EQ(pipeline.Run(call, object, nullptr), 0xB000);
        EXPECT_EQ(FormName(routing.seen.form), "read-kept");
        EXPECT_TRUE(routing.seen.receivedBytes);
        EXPECT_TRUE(recordingForwarding.seen.hasDataset);
        EXPECT_EQ(recordingForwarding.seen.name, kName);
        EXPECT_TRUE(recordingForwarding.spooledFromBytes);
    }
    // Attribute rules switched on after a kept receive: the bytes are let go.
    {
        configuration.enableforward = false;
        Dicom::ReceivedObject object = Received(bytes, Form::ReadKept);
        StorePipeline pipeline(configuration, Handlers());
        ASSERT_TRUE(pipeline.LimitForm(object, call.sopClassUid, nullptr).good());
        configuration.enableattributes = true;
        EXPECT_EQ(pipeline.Run(call, object, nullptr), 0xB000);
        EXPECT_EQ(FormName(routing.seen.form), "read");
        EXPECT_FALSE(routing.seen.receivedBytes);
        EXPECT_EQ(routing.seen.institution, kInstitution);
    }
}

// The check of a received dataset against its request leaves the status the request is to get:
// the pipeline answers every failure with 0xA700.
TEST_F(StorePipelineTest, CheckLeavesTheStatusOfTheFailure)
{
    auto ct = Received(bytes, Form::Read);
    auto noInstance = Received(ObjectBytes(""), Form::Read);
    T_DIMSE_C_StoreRQ request;
    std::memset(&request, 0, sizeof request);
    struct Case {
        const char* name;
        const char* announced;
        DcmDataset* dataset;
        Uint16 status;
    };
    for (const Case& c : {Case{"as announced", UID_CTImageStorage, ct.Dataset(), 0xB000},
                          Case{"another SOP class", UID_MRImageStorage, ct.Dataset(), 0xA900},
                          Case{"no SOP Instance UID", UID_CTImageStorage, noInstance.Dataset(), 0xC000},
                          Case{"no dataset", UID_CTImageStorage, nullptr, 0xC000}}) {
        SCOPED_TRACE(c.name);
        std::strcpy(request.AffectedSOPClassUID, c.announced);
        Uint16 status = 0xB000;
        scp.CheckDataset(kNumber, &request, c.dataset, status);
        EXPECT_EQ(status, c.status);
    }
}
