#pragma once
// The configuration wizard without its widgets: the values it collects page by page, the
// button rules of each step, the texts it shows and the choice of router B's folder. The pages
// only bind their controls to these; the generation of the files is in WizardGeneration.h.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Dicom/config/DcmEntities.h"

namespace Telvane {

// The wizard's buttons, combined as the pages enable them.
enum WizardButton : unsigned {
    kWizardNone = 0,
    kWizardBack = 1,
    kWizardNext = 2,
    kWizardFinish = 4,
};

// The environments of step 1, by the index of their radio button.
enum WizardEnvironment : int {
    kWizardNoEnvironment = -1,
    kWizardTwoNetworks = 0,   // routers A and B, one per network
    kWizardSingleNetwork = 1, // one router for every modality
};

// Everything the wizard collects; what no page asks for keeps the defaults of a new
// configuration. Texts are UTF-8.
struct WizardSettings {
    int environment = kWizardNoEnvironment;
    int listenPort = 14000;
    int logMode = 0; // rolling by size
    int logMaxSize = 10485760;
    int logMaxCount = 10;
    int logLevel = 20000;
    int jpegQuality = 80;
    int jpeg2000Ratio = 6;
    int jpegLsDeviation = 2;
    int transferSyntax = -1; // between the routers (the toolkit's number); environment 1 only
    DcmEntityList modalitiesA;
    DcmEntityList modalitiesB;
    std::string hostA; // router A's host (the single router's in environment 2)
    std::string hostB;
    std::string fileA; // always this machine's router.xml
    std::string fileB;
};

inline constexpr const char* kWizardTitle = "Quendra - Configuration Wizard";

// Step 1: the syntaxes offered for the link between the routers, in list order.
inline constexpr int kWizardSyntaxCount = 12;
extern const int kWizardSyntaxNumbers[kWizardSyntaxCount];
// Host fields: ASCII letters and digits and these, at most this many characters.
inline constexpr std::u16string_view kWizardHostExtraChars = u"._-";
inline constexpr int kWizardHostMaxLength = 253;
inline constexpr const char* kHostsEqualMessage = "The hostname / IP address of both router are equal.";

// The fields of step 1 as the user left them.
struct WizardStep1Fields {
    int environment = kWizardNoEnvironment;
    std::string hostA;     // "IP/hostname of Quendra A"
    std::string hostB;     // "IP/hostname of Quendra B"
    std::string host;      // "IP/hostname of Quendra" (environment 2)
    int syntaxNumber = -1; // the chosen syntax; -1 when none is chosen
};
struct WizardStep1State {
    unsigned buttons = kWizardNone;
    bool hostsEqual = false; // show kHostsEqualMessage
};
// Environment 2: Next with a host. Environment 1: Next with two hosts that differ (ignoring
// case) and a syntax; two equal hosts are reported and keep Next off.
WizardStep1State CheckWizardStep1(const WizardStep1Fields& fields);
// Next on step 1: the environment, the hosts it uses and the syntax between the routers.
void StoreWizardStep1(const WizardStep1Fields& fields, WizardSettings& settings);

// Step 2: the listen port and the codec sliders.
inline constexpr int kWizardPortMinimum = 1;
inline constexpr int kWizardPortMaximum = 65535;
// The value of the port text: its decimal number, 0 when it is empty or not a number.
int WizardPortValue(std::string_view text);
// Back, and Next while the port is one a router can listen on.
unsigned WizardStep2Buttons(std::string_view portText);
// The port text after a step of the up-down control: a negative delta (the up arrow) adds one,
// any other subtracts one; the result stays inside the port range.
std::string StepWizardPort(std::string_view portText, int delta);
std::string WizardQualityText(int quality);     // "80%"
std::string WizardDeviationText(int deviation); // "2"
std::string WizardRatioText(int ratio);         // "1:6"; a ratio of 1 is lossless

// Step 3: the modality lists of the two networks.
inline constexpr int kWizardModalityColumnCount = 6;
inline constexpr const char* kWizardModalityColumns[kWizardModalityColumnCount] = {"#",        "Name", "AE Title",
                                                                                   "Hostname", "Port", "Preferred TS"};
inline constexpr int kWizardModalityColumnWidths[kWizardModalityColumnCount] = {30, 100, 100, 100, 45, 150};
inline constexpr int kWizardModalityAETitleColumn = 2;
// The cells of a row; number counts from 1.
std::vector<std::string> WizardModalityRow(const DcmEntity& entity, int number);
// Environment 1: Back, and Next when both networks have a modality. Environment 2: Back, and
// Next with two modalities in network A.
unsigned WizardStep3Buttons(int environment, const DcmEntityList& networkA, const DcmEntityList& networkB);
std::string DeleteWizardModalityQuestion(const std::string& aetitle);
// The AE titles of network A that network B has too, in network A's order. Each generated
// configuration keeps only one entity per AE title: the one of network A.
std::vector<std::string> SharedAETitles(const DcmEntityList& networkA, const DcmEntityList& networkB);
// The warning of Next on step 3 (environment 1) about those titles; empty when there are none.
std::string SharedAETitleWarning(const std::vector<std::string>& titles);
// The names of network A that network B has too, in network A's order. Both networks' modalities
// go into each configuration of two routers, where a name must be unique.
std::vector<std::string> SharedNames(const DcmEntityList& networkA, const DcmEntityList& networkB);
// Why Next on step 3 (environment 1) keeps the user there while such names exist; empty when
// there are none.
std::string SharedNameMessage(const std::vector<std::string>& names);

// Step 4: where router B's file goes.
inline constexpr const char* kRouterAFileLabel = "File for Router A:";
inline constexpr const char* kSingleRouterFileLabel = "Configuration file for Router:";
inline constexpr const char* kNoAccessMessage = "Could not access path. Make sure you have write permissions.\n";
// Environment 2: Back and Next. Environment 1: Back, and Next once router B has a file.
unsigned WizardStep4Buttons(int environment, const std::string& fileB);

struct WizardFolderChoice {
    std::string fileB;   // router B's file; empty when the folder cannot be used
    std::string message; // to show: the same-location notice or kNoAccessMessage
    bool notice = false; // message is the (informational) same-location notice, else an error
};
// The folder chosen for router B. When it is the folder of ownFile (this machine's router.xml;
// compared after resolving links, case-sensitively), router B's file is "router_b.xml" there and
// the notice says so. Otherwise ensureFolder (the folder chooser's check, which may ask to create
// the folder) must report 0 and the folder must be writable for this user: then "router.xml" in
// it, else kNoAccessMessage.
WizardFolderChoice ChooseRouterBFolder(const std::string& folder, const std::string& ownFile,
                                       const std::function<int(const std::string&)>& ensureFolder);

} // namespace Telvane
