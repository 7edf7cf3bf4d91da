// VedAzorivScp: construction, start-up (Init), logging set-up and shut-down (Exit).

#include "router/routing/VedAzorivScp.h"

#include "common/AppFolders.h"
#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/DcmConditions.h"
#include "Dicom/core/ReceiveBudget.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForward.h"
#include "Dicom/plugin/DcmPlugin.h"
#include "platform/HostName.h"
#include "router/routing/LogReplay.h"
#include "platform/PortProbe.h"
#include "router/routing/RouterConfiguration.h"
#include "common/RouterLog.h"
#include "router/routing/RouterScpFactory.h"
#include "common/SystemHelpers.h"

#include "dcmj2k/DJ2KDecoderRegistration.h"
#include "dcmj2k/DJ2KEncoderRegistration.h"

#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/oflog/fileap.h>
#include <dcmtk/oflog/layout.h>
#include <dcmtk/ofstd/ofchrenc.h>

#include <openssl/crypto.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The appender this process put on the logger "router" (replaced by a second InitLogging).
dcmtk::log4cplus::SharedAppenderPtr routerAppender;

void Info(const std::string& text)
{
    OFLOG_INFO(RouterLogger(), text);
}

const char* TextOrNull(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// How a peer on this machine can call the router with this configuration: an echoscu line for
// the plain port, else for the TLS port (none when neither listens), with the first configured
// entity as the caller; without one, first a line that nobody can call yet.
std::vector<std::string> CallHint(const DcmConfiguration& config, const std::string& file)
{
    std::vector<std::string> lines;
    std::string caller;
    if (!config.entities.entitylist.empty())
        caller = config.entities.entitylist.front().aetitle;
    if (caller.empty()) {
        lines.push_back("No entity is configured in " + file + ": nobody can call the router until one is added.");
        caller = "CALLER";
    }
    const std::string call = "-aet " + caller + " -aec " + config.aetitle + " 127.0.0.1 ";
    if (config.enableinsecure && config.insecureport != 0)
        lines.push_back("Try: echoscu " + call + std::to_string(config.insecureport));
    else if (config.enablesecure && config.secureport != 0)
        lines.push_back("Try (TLS only): echoscu +tls <key> <certificate> +cf <CA certificate> " + call +
                        std::to_string(config.secureport));
    return lines;
}

// Sets the process's memory budget for received data: QUENDRA_RECEIVE_BUDGET when it is a size,
// else a quarter of the machine's memory (ReceiveBudget::DefaultLimit).
void SetReceiveBudget()
{
    using Dicom::ReceiveBudget;
    const size_t memory = ReceiveBudget::MachineMemory();
    const size_t fallback = ReceiveBudget::DefaultLimit(memory);
    const char* text = std::getenv("QUENDRA_RECEIVE_BUDGET");
    const std::optional<size_t> set =
        text != nullptr && *text != '\0' ? ReceiveBudget::ParseSize(text) : std::optional<size_t>();
    if (set) {
        OFLOG_INFO(RouterLogger(),
                   "Memory budget for received data: " << ReceiveBudget::SizeText(*set) << " (QUENDRA_RECEIVE_BUDGET)");
    } else {
        if (text != nullptr && *text != '\0')
            OFLOG_WARN(RouterLogger(), "QUENDRA_RECEIVE_BUDGET '" << text
                                                                  << "' is not a size (bytes, or a number with K, M "
                                                                     "or G): the default is used");
        OFLOG_INFO(RouterLogger(), "Memory budget for received data: "
                                       << ReceiveBudget::SizeText(fallback) << " (of "
                                       << (memory != 0 ? std::to_string(memory >> 20) + " MiB" : std::string("unknown"))
                                       << " memory)");
    }
    ReceiveBudget::Process().SetLimit(set ? *set : fallback);
    ReceiveBudget::GiveLargeBlocksBackToTheSystem();
}

} // namespace

VedAzorivScp::VedAzorivScp(const std::string& productName, const std::string& productVersion,
                           const std::string& fileVersion)
    : productName_(productName), productVersion_(productVersion), fileVersion_(fileVersion)
{
    InitFolders();
}

VedAzorivScp::~VedAzorivScp()
{
    transferSyntaxes_.clear();
    nonStorageSOPClasses_.clear();
    // Normally gone since Exit; a server that never ran still may hold them.
    StopForwarding();
    pluginManager_.reset();
}

bool VedAzorivScp::InitFolders()
{
    // Each file function creates its folder when missing; a data folder that cannot be made
    // leaves the path as it is (logging then reports the failure).
    auto path = [](std::filesystem::path (*get)()) {
        try {
            return get().string();
        } catch (const std::exception&) {
            return std::string();
        }
    };
    rootFolder_ = GetExecutableFolder().string();
    configurationFile_ = path(&::GetConfigurationFile);
    logFile_ = path(&::GetLogFile);
    pluginFile_ = path(&::GetPluginConfigurationFile);
    return true;
}

std::string VedAzorivScp::StatusBlockName()
{
    return DcmStatus::RouterBlockName();
}

void VedAzorivScp::StartupFailureNotice(const char* reason)
{
    std::fprintf(stderr, "%s: start-up failed (%s), see %s\n", productName_.c_str(), reason, logFile_.c_str());
    std::fflush(stderr);
}

OFCondition VedAzorivScp::Init()
{
    // The one configuration of the process. What the reader logs is kept until the log file is
    // set up and then written there too (it says why a configuration could not be read).
    delete theConfiguration;
    theConfiguration = new DcmConfiguration();
    DcmConfiguration& config = *theConfiguration;
    LogReplay readerRecords(RouterLogger());
    const bool read = config.ReadXMLConfiguration(configurationFile_);
    readerRecords.Stop();

    // Sets up logging also after a failed read (with the defaults or what was read before the
    // failure) and writes the reader's lines there.
    InitLogging();
    readerRecords.Replay();

    // Logs the start banner: the version, the folder and files in use, the libraries' versions.
    Info(productName_ + " " + productVersion_ + " (" + fileVersion_ + ")");
    Info("Root folder: " + rootFolder_);
    Info("Log file: " + logFile_);
    Info("Configuration file: " + configurationFile_);
    Info("Plugin file: " + pluginFile_);
    Info("External libraries:");
    Info(std::string("  DCMTK ") + OFFIS_DCMTK_VERSION_STRING + "  " + OFFIS_DCMTK_RELEASEDATE);
    Info(std::string("  ") + OpenSSL_version(OPENSSL_VERSION));
    Info(std::string("  libpng ") + PNG_LIBPNG_VER_STRING);
    Info(std::string("  ") + OFCharacterEncoding::getLibraryVersionString().c_str());
    Info(std::string("  zlib ") + zlibVersion());

    if (!read) {
        OFLOG_ERROR(RouterLogger(), "Initialization failed (Configuration error)");
        StartupFailureNotice("Configuration error");
        return EC_ConfigurationError;
    }
    // How to call the router with what was read; in the console also on standard output.
    const bool console = RouterConsole();
    for (const std::string& line : CallHint(config, configurationFile_)) {
        Info(line);
        if (console)
            std::printf("%s\n", line.c_str());
    }
    if (console)
        std::fflush(stdout);
    // A router that listens nowhere is of no use: that is a failed start, not a running one.
    if (!(config.enableinsecure && config.insecureport != 0) && !(config.enablesecure && config.secureport != 0)) {
        OFLOG_ERROR(RouterLogger(), "Initialization failed (no network port to listen on: enableinsecure/insecureport "
                                    "and enablesecure/secureport of the dicom section leave none)");
        StartupFailureNotice("no network port to listen on");
        return EC_ConfigurationError;
    }

    // A forward rule to the router itself would send its objects round for ever.
    config.RefuseSelfForwardRules(Platform::IsOwnHost);

    // Opens the status block (the router runs on without it) and shows the start-up there.
    const std::string blockName = StatusBlockName();
    if (!status_.Open(blockName.c_str()))
        OFLOG_ERROR(RouterLogger(), "Status monitoring disabled (" << status_.GetLastErrorText() << ")");
    status_.SetState(kStateStarting);

    // Peers are logged by their address, without a name lookup.
    dcmDisableGethostbyaddr.set(OFTrue);

    // What the router may hold of received objects at once.
    SetReceiveBudget();

    // A forward spool folder that cannot be reached is replaced by the temporary folder.
    if (!FileExists(config.storefolder)) {
        std::string temp;
        try {
            temp = GetTempFolder(true).string();
        } catch (const std::exception&) {
            temp = GetTempFolder(false).string();
        }
        config.storefolder = temp;
        OFLOG_WARN(RouterLogger(),
                   "Can't access temporary forward store folder (use default temp folder '" << temp << "')");
    }

    // The ports must be free: plain first, and a taken one ends the start-up. That a port
    // listens is said once its network is open (OnListening).
    if (config.enableinsecure) {
        OFCondition cond = ProbePort(config.insecureport);
        if (cond.bad())
            return cond;
    }
    if (config.enablesecure) {
        OFCondition cond = ProbePort(config.secureport);
        if (cond.bad())
            return cond;
    }

    // Hands the network, association and TLS settings to the generic SCP.
    SetNetworkParameters(config.aetitle.c_str(), config.enableinsecure, config.insecureport, config.enablesecure,
                         config.secureport);
    SetAssociationParameters(config.acsetimeout, static_cast<uint32_t>(config.maxpdu),
                             config.rejectwithoutimplementationuid, true, static_cast<uint32_t>(config.maxassociations),
                             static_cast<uint32_t>(config.maxassociationsae));
    SetTLSParameters(TextOrNull(config.privatekeyfile), TextOrNull(config.certificatefile),
                     TextOrNull(config.privatepassword), TextOrNull(config.trustedcertificatedir),
                     config.trustedcertfiles, TextOrNull(config.cyphersuites), TextOrNull(config.readseedfile),
                     TextOrNull(config.writeseedfile), config.certverification, TextOrNull(config.dhparamfile));

    // Peers' datasets are taken as they come: damaged input is read as far as it goes, what the
    // toolkit can correct in it is corrected, and the UN and UT value representations may be
    // written (a dataset the read does not take to its end is refused all the same).
    Dicom::UsePeerDatasetSettings();

    // Registers the codecs with the configured parameters.
    RegisterCodecs();

    // Fills the lists of the negotiation and checks the hosted AE title.
    InitNegotiationLists();
    CheckHosting();

    InitPlugins();
    if (config.enableforward)
        StartForwarding();

    // The start-up is done: the status block shows the router running.
    status_.SetState(kStateRunning);
    return EC_Normal;
}

OFCondition VedAzorivScp::ProbePort(int port)
{
    OFLOG_DEBUG(RouterLogger(), "Check network port " << port << " is free");
    if (Platform::IsPortInUse(port)) {
        OFLOG_ERROR(RouterLogger(),
                    "Cannot bind server to network port " << port << " (network port in use by other application)");
        StartupFailureNotice(FormatText("network port %d in use", port).c_str());
        return EC_FailedBindToPort;
    }
    return EC_Normal;
}

void VedAzorivScp::OnListening(int port, bool secure)
{
    // Said once the network is open: a TLS port without a usable key or certificate never
    // listens, and the generic SCP has warned why.
    if (secure)
        OFLOG_INFO(RouterLogger(), "Server is listening to TLS/SSL network port " << port);
    else
        OFLOG_INFO(RouterLogger(), "Server is listening to network port " << port);
}

void VedAzorivScp::RegisterCodecs()
{
    const Dicom::DcmCodecParams& codec = theConfiguration->codecparams;

    DJ2KDecoderRegistration::registerCodecs(codec.jpeg2000.uidcreation, codec.jpeg2000.ignoreoffsettable);
    DJ2KEncoderRegistration::registerCodecs(static_cast<Uint32>(codec.jpeg2000.fragmentsize),
                                            codec.jpeg2000.createoffsettable, codec.jpeg2000.uidcreation,
                                            codec.jpeg2000.secondarycapture);

    DcmRLEDecoderRegistration::registerCodecs(codec.rle.createSOPInstanceUID, codec.rle.reverseDecompressionByteOrder);
    DcmRLEEncoderRegistration::registerCodecs(codec.rle.createSOPInstanceUID, codec.rle.fragmentSize,
                                              codec.rle.createOffsetTable, codec.rle.convertToSC);

    const Dicom::DcmJpegParams& jpeg = codec.jpeg;
    // The predictor-6 and Cornell workarounds stay off whatever the configuration says.
    DJDecoderRegistration::registerCodecs(static_cast<E_DecompressionColorSpaceConversion>(jpeg.deccolorconversion),
                                          static_cast<E_UIDCreation>(jpeg.uidcreation),
                                          static_cast<E_PlanarConfiguration>(jpeg.planar), OFFalse, OFFalse);
    DJEncoderRegistration::registerCodecs(
        static_cast<E_CompressionColorSpaceConversion>(jpeg.enccolorconversion),
        static_cast<E_UIDCreation>(jpeg.uidcreation), jpeg.huffmanoptimize, jpeg.smoothing, jpeg.compressedbits,
        static_cast<Uint32>(jpeg.fragmentsize), jpeg.createoffsettable, static_cast<E_SubSampling>(jpeg.subsampling),
        jpeg.useybr422, jpeg.secondarycapture, jpeg.windowType, jpeg.windowParameter, jpeg.voiCenter, jpeg.voiWidth,
        jpeg.roiLeft, jpeg.roiTop, jpeg.roiWidth, jpeg.roiHeight, jpeg.usePixelValues, jpeg.useModalityRescale,
        jpeg.acceptwrongpalettetags, jpeg.acrnemacompatibility, jpeg.truelossless);

    // JPEG-LS: the toolkit takes the coding parameters only as a whole (0 = its defaults), has
    // no limit parameter and no "uninterleaved" mode.
    const Dicom::DcmJpegLsParams& jpegls = codec.jpegls;
    if (jpegls.limit != 0)
        OFLOG_DEBUG(RouterLogger(), "JPEG-LS limit " << jpegls.limit << " is not supported (ignored)");
    DJLSCodecParameter::interleaveMode interleave = DJLSCodecParameter::interleaveDefault;
    switch (jpegls.interleavemode) {
    case 1: interleave = DJLSCodecParameter::interleaveSample; break;
    case 2: interleave = DJLSCodecParameter::interleaveLine; break;
    case 3: OFLOG_WARN(RouterLogger(), "JPEG-LS interleave mode 3 is not supported (default mode used)"); break;
    default: break;
    }
    const bool options = jpegls.optionsenabled;
    // The toolkit's cooked JPEG-LS encoder writes past its buffer when a frame does not compress
    // (noise, tiny colour images): the raw encoder is used whatever the setting says.
    if (jpegls.prefercookedmode)
        OFLOG_DEBUG(RouterLogger(), "JPEG-LS cooked mode is not used (raw mode instead)");
    DJLSEncoderRegistration::registerCodecs(
        options ? jpegls.t1 : 0, options ? jpegls.t2 : 0, options ? jpegls.t3 : 0, options ? jpegls.reset : 0, OFFalse,
        static_cast<Uint32>(jpegls.fragmentsize), jpegls.createoffsettable,
        static_cast<JLS_UIDCreation>(jpegls.uidcreation), jpegls.secondarycapture, interleave);
    DJLSDecoderRegistration::registerCodecs(static_cast<JLS_UIDCreation>(jpegls.uidcreation),
                                            static_cast<JLS_PlanarConfiguration>(jpegls.planar),
                                            jpegls.ignoreoffsettable);
}

void VedAzorivScp::InitNegotiationLists()
{
    // Transfer syntaxes offered for non-storage contexts, in walking order.
    transferSyntaxes_.clear();
    transferSyntaxes_.push_back(UID_LittleEndianImplicitTransferSyntax);
    transferSyntaxes_.push_back(UID_BigEndianExplicitTransferSyntax);
    transferSyntaxes_.push_back(UID_LittleEndianExplicitTransferSyntax);

    // The non-storage services the router serves.
    nonStorageSOPClasses_.clear();
    nonStorageSOPClasses_.push_back(UID_VerificationSOPClass);
    nonStorageSOPClasses_.push_back(UID_FINDPatientRootQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_MOVEPatientRootQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_RETIRED_FINDPatientStudyOnlyQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_RETIRED_MOVEPatientStudyOnlyQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_FINDStudyRootQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_MOVEStudyRootQueryRetrieveInformationModel);
    nonStorageSOPClasses_.push_back(UID_FINDModalityWorklistInformationModel);
}

void VedAzorivScp::UnregisterCodecs()
{
    DJ2KDecoderRegistration::cleanup();
    DJ2KEncoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
    DcmRLEEncoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    DJLSEncoderRegistration::cleanup();
}

void VedAzorivScp::InitPlugins()
{
    OFLOG_DEBUG(RouterLogger(), "Initialize plugin system");
    pluginManager_ = std::make_unique<DcmPlugin::Manager>(theConfiguration);
    const std::string folder = GetPluginsFolder().string();
    std::list<DcmPlugin::PluginFile> list;
    DcmPlugin::Manager::getPlugins(folder, list);
    if (list.empty()) {
        OFLOG_DEBUG(RouterLogger(), "No plugins found in " << folder);
        return;
    }
    for (const DcmPlugin::PluginFile& file : list) {
        if (pluginManager_->loadPlugin(file.path.string()))
            OFLOG_INFO(RouterLogger(), "Plugin loaded: " << file.name << " " << file.version);
    }
}

std::unique_ptr<Dicom::DcmForward> CreateDcmForward()
{
    return std::unique_ptr<Dicom::DcmForward>(new (std::nothrow) Dicom::DcmForward());
}

void VedAzorivScp::StartForwarding()
{
    StopForwarding();
    forward_ = CreateDcmForward();
    if (!forward_) {
        OFLOG_FATAL(RouterLogger(), __FILE__ << "(" << __LINE__ << "): "
                                             << "SCP: can not create forward process (memory exhausted)");
        return;
    }
    // Spool folders taken up again are numbered with the associations, so that a search for a
    // number in the log finds one association or one taken-up folder, never both.
    forward_->SetNumberSource([this] { return TakeAssociationNumber(); });
    // A module that refuses to start stays: it tells the association threads that datasets the
    // rules select cannot be kept.
    if (forward_->Init(theConfiguration, &status_)) {
        try {
            forward_->Start();
        } catch (const std::exception& e) {
            OFLOG_ERROR(RouterLogger(), "SCP: can not start forward thread (" << e.what() << ")");
        }
    }
}

void VedAzorivScp::StopForwarding()
{
    // Runs once the association threads have ended, so nobody calls into the module any more.
    if (!forward_)
        return;
    forward_->Stop();
    forward_->Join();
    forward_.reset();
}

OFCondition VedAzorivScp::Exit()
{
    status_.SetState(kStateStopping);
    StopForwarding();
    pluginManager_.reset();
    status_.SetState(kStateStopped);
    status_.Reset();
    // Nothing of this router stays in /dev/shm. A monitor that has the block open keeps its
    // zeroed view (no router) until the router's next start makes a new block under the name.
    status_.Remove();
    transferSyntaxes_.clear();
    nonStorageSOPClasses_.clear();
    UnregisterCodecs();
    delete theConfiguration;
    theConfiguration = nullptr;
    return EC_Normal;
}

void VedAzorivScp::InitLogging()
{
    using namespace dcmtk::log4cplus;
    int mode = 0, maxSize = 10485760, maxCount = 1, level = LogLevels::kInfo;
    if (theConfiguration != nullptr) {
        mode = theConfiguration->logmode;
        maxSize = theConfiguration->logmaxsize;
        maxCount = theConfiguration->logmaxcount;
        level = theConfiguration->loglevel;
    }

    // Only the logger "router" writes: the toolkit's loggers take the root's level (OFF).
    Logger root = Logger::getRoot();
    root.removeAllAppenders();
    root.setLogLevel(OFF_LOG_LEVEL);
    OFLogger& router = RouterLogger();
    router.setLogLevel(static_cast<LogLevel>(level));
    if (routerAppender) {
        router.removeAppender(routerAppender);
        routerAppender = SharedAppenderPtr();
    }

    // The appenders do not create the log folder themselves.
    try {
        GetLogFolder(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot create the log folder (%s)\n", productName_.c_str(), e.what());
    }
    SharedAppenderPtr appender;
    if (mode != 0)
        appender = SharedAppenderPtr(new DailyRollingFileAppender(logFile_.c_str(), DAILY, true, maxCount));
    else
        appender = SharedAppenderPtr(new RollingFileAppender(logFile_.c_str(), maxSize, maxCount, true));
    appender->setLayout(OFunique_ptr<Layout>(new RouterLogLayout(kLogPattern)));
    router.addAppender(appender);
    routerAppender = appender;
}
