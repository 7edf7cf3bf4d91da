// The echo test against real peers on 127.0.0.1: storescp, a refusing storescp, a closed port,
// the test peer answering a warning and a failure status, and the "DICOM Echo" dialog with a
// calling AE title that the access list refuses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "configurator/ui/dialogs/CEchoDlg.h"
#include "configurator/core/dialogs/DcmEchoTest.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Entity;

namespace {

struct Echo {
    std::vector<std::string> lines;
    bool result = false;

    Echo(const std::string& calling, const std::string& called, int port)
    {
        // The callback appends each reported line in the order it arrives; Text and lines.back()
        // depend on that order.
        auto test = Telvane::DcmEchoTest::Create([this](std::string line) { lines.push_back(std::move(line)); });
        result = test->Echo(calling, called, "127.0.0.1", static_cast<unsigned>(port));
    }
    // Joins the lines with a "\n" after each one, so no lines give "" and the lines "a","b" give
    // "a\nb\n". That is why every expected text below ends with "\n".
    std::string Text() const
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    }
};

} // namespace

// The whole text is compared exactly, so an added, dropped or reordered line fails this test. The
// port is read back from the peer because it is only known once the peer has started.
TEST(EchoProcess, SuccessOnStorescp)
{
    TestSupport::StoreScp scp;
    ASSERT_TRUE(scp.Start("STORESCP"));
    const Echo echo("ROUTER", "STORESCP", scp.Port());
    EXPECT_TRUE(echo.result);
    const std::string port = std::to_string(scp.Port());
    EXPECT_EQ(echo.Text(), "INFO:\tConnect to STORESCP@127.0.0.1:" + port +
                               "\n"
                               "INFO:\tRequesting Association to STORESCP@127.0.0.1:" +
                               port +
                               "\n"
                               "DEBUG:\tAssociation accepted by STORESCP (max send PDV: 16372)\n"
                               "INFO:\tEcho completed\n"
                               "INFO:\tStatus '0x0000: Success'\n"
                               "INFO:\tRelease association from STORESCP\n");
}

// Refused associations and closed ports end in "Can not connect", after the lines of the base.
TEST(EchoProcess, CannotConnect)
{
    // One peer refuses associations, and one port has nothing listening on it. Both must fail in
    // the same way.
    TestSupport::StoreScp refusing;
    ASSERT_TRUE(refusing.Start("STORESCP", {"--refuse"}));
    const int closed = TestSupport::FreePort();
    struct Case {
        const char* what;
        int port;
        const char* reason;
    } cases[] = {
        {"storescp --refuse", refusing.Port(), "ERROR:\t'STORESCP' rejected the association request\n"},
        {"closed port", closed, "ERROR:\tAssociation request to STORESCP@127.0.0.1:"},
    };
    // Each case must return false, begin with the Connect line, contain its own reason, end with
    // the Can not connect line, and never reach "Echo completed".
    for (const auto& c : cases) {
        const Echo echo("ROUTER", "STORESCP", c.port);
        EXPECT_FALSE(echo.result) << c.what;
        const std::string text = echo.Text();
        // rfind with start 0 only looks at position 0, so comparing the result with 0 checks that
        // the text starts with the Connect line.
        EXPECT_EQ(text.rfind("INFO:\tConnect to STORESCP@127.0.0.1:" + std::to_string(c.port) + "\n", 0), 0u)
            << c.what << "\n"
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << "\n" << text;
        // This is asserted before back(), because back() on an empty vector is undefined.
        ASSERT_FALSE(echo.lines.empty());
        // Only the start of the last line is checked, since the text inside the parentheses
        // differs between the two cases.
        EXPECT_EQ(echo.lines.back().rfind("ERROR:\tCan not connect to 'STORESCP' (", 0), 0u) << c.what << "\n" << text;
        EXPECT_EQ(text.find("Echo completed"), std::string::npos) << c.what;
    }
}

// A warning or failure status is reported twice: at INFO, then at its own level. The peer sees
// one Verification context proposed as SCU with the uncompressed syntaxes, Explicit VR Little
// Endian first, and the base's maximum PDU.
TEST(EchoProcess, StatusesAndWhatThePeerSees)
{
    struct Case {
        unsigned short status;
        const char* lines;
    } cases[] = {
        {0xB000, "INFO:\tStatus '0xb000 - Warning'\nWARN:\tStatus '0xb000 - Warning'\n"},
        {0x0110, "INFO:\tStatus '0x0110 - Unknown Status Code'\nERROR:\tStatus '0x0110 - Unknown Status Code'\n"},
    };
    // Each status gets a fresh peer, so the single association and context checked below belong to
    // that case alone.
    for (const auto& c : cases) {
        TestSupport::TestPeerOptions options = TestSupport::PeerNamed("PEER");
        options.echoStatus = c.status;
        TestSupport::DicomTestPeer peer(options);
        ASSERT_TRUE(peer.Start());
        const Echo echo("CALLER", "PEER", peer.Port());
        // Even the 0x0110 case returns true: a completed exchange counts as success, and the
        // status only shows up in the lines.
        EXPECT_TRUE(echo.result) << "the echo itself worked";
        const std::string text = echo.Text();
        EXPECT_NE(
            text.find(std::string("INFO:\tEcho completed\n") + c.lines + "INFO:\tRelease association from PEER\n"),
            std::string::npos)
            << text;

        // This is asserted before the peer's records are read, so the release count and the
        // association list are taken once the peer reports it has ended.
        ASSERT_TRUE(peer.WaitForEnded(1));
        EXPECT_EQ(peer.ReleasedAssociations(), 1);
        const auto associations = peer.Associations();
        ASSERT_EQ(associations.size(), 1u);
        const auto& seen = associations[0];
        EXPECT_EQ(seen.callingAETitle, "CALLER");
        EXPECT_EQ(seen.calledAETitle, "PEER");
        EXPECT_EQ(seen.maxPDU, 16384u);
        ASSERT_EQ(seen.contexts.size(), 1u);
        EXPECT_EQ(seen.contexts[0].id, 1);
        // This is the DICOM Verification SOP Class. The expected transfer syntaxes are Explicit VR
        // Little Endian, Explicit VR Big Endian, then Implicit VR Little Endian.
        EXPECT_EQ(seen.contexts[0].abstractSyntax, "1.2.840.10008.1.1");
        EXPECT_EQ(seen.contexts[0].proposedRole, ASC_SC_ROLE_SCU);
        EXPECT_EQ(seen.contexts[0].transferSyntaxes,
                  (std::vector<std::string>{"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2", "1.2.840.10008.1.2"}));
    }
}

// The dialog with a host-list AE title that the remote's access list refuses: the two warnings
// come first, then the echo runs anyway with that calling AE title. The echo's lines are posted:
// they reach the report box only when the event loop runs again, in order.
TEST(EchoProcess, DialogWarnsAndEchoesWithTheRefusedTitle)
{
    TestSupport::EnsureGuiApplication();
    TestSupport::DicomTestPeer peer(TestSupport::PeerNamed("PACS"));
    ASSERT_TRUE(peer.Start());

    // PACS listens on the peer's port, and CT1 and MR1 are known entities. The access list lets
    // only CT1 through to PACS, so choosing MR1 triggers the two warnings.
    DcmEntities modalities;
    const DcmEntity pacs = Entity("PACS").Alias("Archive").Local(peer.Port());
    modalities.AddEntityWithAccess(pacs);
    for (const char* title : {"CT1", "MR1"})
        modalities.AddEntityWithAccess(Entity(title).Alias(std::string("modality ") + title));
    modalities.accesslist.AddEntity("PACS", *modalities.GetEntity("CT1"));

    // The blank line after the warnings separates them from the echo lines that follow.
    const std::string warning = "WARNING:\tMR1 not in router access list for PACS\n"
                                "WARNING:\tRouter will refuse real requests of MR1 to PACS\n\n";
    TestSupport::FakePrompter prompter;
    CEchoDlg dialog(prompter, modalities, pacs, "VEDAZORIV");
    QString afterSend, afterEvents;
    // The fake prompter runs this while the dialog is modal. It switches to the host list, picks
    // MR1, sends, and records the report box before and after the event loop runs.
    prompter.onExec = [&](QDialog& d) {
        QTest::mouseClick(d.findChild<QRadioButton*>(ControlNames::Echo::kHostListChoice.name), Qt::LeftButton);
        auto* list = d.findChild<QComboBox*>(ControlNames::Echo::kHostList.name);
        list->setCurrentIndex(list->findText("MR1"));
        auto* report = d.findChild<QPlainTextEdit*>(ControlNames::Echo::kReport.name);
        d.findChild<QPushButton*>(ControlNames::Echo::kSend.name)->click();
        // This is read straight after the click, before any event is processed, so only the
        // synchronously written warnings can be there yet.
        afterSend = report->toPlainText();
        // Processing events delivers the posted echo lines. The wait ends once the release line
        // shows up, because that is the last line of a successful echo.
        TestSupport::WaitUntil([&] {
            QCoreApplication::processEvents();
            return report->toPlainText().contains("Release association");
        });
        afterEvents = report->toPlainText();
        TestSupport::SaveScreenshot(d, "configurator-echo-dialog");
    };
    dialog.DoModal();

    EXPECT_EQ(afterSend.toStdString(), warning) << "only the warnings before the event loop runs";
    const std::string port = std::to_string(peer.Port());
    EXPECT_EQ(afterEvents.toStdString(), warning + "INFO:\tConnect to PACS@127.0.0.1:" + port +
                                             "\n"
                                             "INFO:\tRequesting Association to PACS@127.0.0.1:" +
                                             port +
                                             "\n"
                                             "DEBUG:\tAssociation accepted by PACS (max send PDV: 16372)\n"
                                             "INFO:\tEcho completed\n"
                                             "INFO:\tStatus '0x0000: Success'\n"
                                             "INFO:\tRelease association from PACS\n");
    // The peer must have seen exactly one association with MR1 as the calling AE title and one
    // echo, which shows the dialog went ahead with the refused title.
    ASSERT_TRUE(peer.WaitForEnded(1));
    ASSERT_EQ(peer.Associations().size(), 1u);
    EXPECT_EQ(peer.Associations()[0].callingAETitle, "MR1");
    EXPECT_EQ(peer.EchoCount(), 1);
}
