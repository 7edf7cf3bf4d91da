#pragma once
// The router's SCP for as long as the full start-up is not there: it reads the network, TLS
// and logging settings and the entity AE titles from router.xml, logs to router.log (and to
// standard error), accepts associations from configured entities to its own AE title for
// Verification and answers C-ECHO. Everything else is refused by the generic checks.
// RouterScpFactory is the one place that names it.

#include "DcmBaseSCP.h"

#include <set>
#include <string>
#include <vector>

class BasicRouterScp : public DcmBaseSCP {
public:
    BasicRouterScp(std::string productName, std::string productVersion, std::string fileVersion);
    ~BasicRouterScp() override;

    OFCondition ReceiveAndHandleCommands(uint32_t number, T_ASC_Association* assoc) override;
    OFCondition NegotiatePresentationContexts(uint32_t number, T_ASC_Association* assoc) override;
    std::string GetRespondingAETitle(uint32_t number, T_ASC_Association* assoc) override;
    OFCondition Init() override;
    OFCondition Exit() override;
    bool CheckCallingAETitle(const char* callingAETitle) override;
    bool CheckCalledAETitle(const char* calledAETitle) override;
    bool CheckServiceAccess(T_ASC_Parameters* params) override;
    void ReportGlobal(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void ReportAssociation(int level, uint32_t number, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    void ReportAssociationRQ(uint32_t number, T_ASC_Parameters* params) override;
    void ReportAssociationAC(uint32_t number, T_ASC_Parameters* params) override;
    void ReportAssociationRJ(uint32_t number, T_ASC_Parameters* params) override;

private:
    void InitLogging(int level);

    std::string m_productName, m_productVersion, m_fileVersion;
    std::set<std::string> m_entityAETitles;
    // TLS settings read from the file (the base keeps copies).
    std::string m_privateKeyFile, m_certificateFile, m_trustedCertificateDir, m_cipherSuites;
    std::vector<std::string> m_trustedCertificateFiles;
};
