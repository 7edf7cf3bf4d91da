// The modality dialog's values without widgets: loading a record (syntax mapping, address choice,
// IPv6), the OK checks in their order against an entity list, what OK stores, the Ping button's
// checks.

#include <gtest/gtest.h>

#include <string>

#include "configurator/core/dialogs/ModalityDlgLogic.h"
#include "Dicom/config/DcmEntities.h"
#include "support/EntityBuilder.h"

using namespace Telvane;
using TestSupport::Entity;

namespace {

// A form that passes every check for a new modality against Fixture().
ModalityForm Valid()
{
    // Only the name, AE title and host name are set. Every other field keeps its ModalityForm
    // default, and those defaults must pass too; StoreRules shows that the default port stores as
    // 104.
    ModalityForm form;
    form.name = "New";
    form.aeTitle = "NEW_AE";
    form.hostName = "pacs-02.example";
    return form;
}

DcmEntityList Fixture()
{
    // Both entities share the host pacs-01. The duplicate checks compare a form's name with each
    // alias and its AE title with each aetitle, so "CT room" and "MR_AE" are taken here.
    return {Entity("CT_AE").Alias("CT room").Host("pacs-01"), Entity("MR_AE").Alias("MR room").Host("pacs-01")};
}

} // namespace

TEST(ModalityForm, PreferredSyntaxLoadMapping)
{
    // Each pair maps a stored preferredsyntax to its list index; kPreferredSyntaxNumbers is read
    // back below as the index-to-number table.
    const struct {
        int stored;
        int index;
    } cases[] = {{2, 0},
                 {0, 1},
                 {3, 2},
                 {21, 3},
                 {4, 4},
                 {5, 5},
                 {22, 6},
                 {24, 7},
                 {25, 8},
                 {23, 9},
                 {26, 10},
                 {27, 11},
                 // Not in the list: shown (and saved again) as explicit little endian.
                 {-1, 0},
                 {1, 0},
                 {6, 0},
                 {99, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        DcmEntity record = Entity("A").Host("pacs-01");
        record.preferredsyntax = c.stored;
        // This flag is set true in every case, yet the form shows it only at index 3 or above;
        // stored 3 gives index 2 and so stays unchecked.
        record.deflatednonimage = true;
        const ModalityForm form = LoadModalityForm(record);
        EXPECT_EQ(form.syntaxIndex, c.index);
        EXPECT_EQ(form.deflatedNonImage, c.index >= 3) << "deflation shows only with a compressed syntax";
        DcmEntity stored;
        StoreModalityForm(form, stored);
        // Storing goes through the table, so an unlisted value such as 99 loads as index 0 and is
        // saved back as the first case's 2.
        EXPECT_EQ(stored.preferredsyntax, kPreferredSyntaxNumbers[c.index]);
    }
}

TEST(ModalityForm, LoadPicksTheAddressFieldAndKeepsIpv6)
{
    const struct {
        const char* host;
        // Only the full IPv4 and IPv6 literals here pick the IP field. "10.1.2", with three parts,
        // stays a host name, as does the empty string.
        AddressChoice choice;
    } cases[] = {{"", AddressChoice::HostName},
                 {"pacs-01", AddressChoice::HostName},
                 {"10.1.2.3", AddressChoice::IpAddress},
                 {"fd00::1:2", AddressChoice::IpAddress},
                 {"10.1.2", AddressChoice::HostName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        DcmEntity record = Entity("A_AE").Alias("A").Host("pacs-01");
        record.hostname = c.host;
        const ModalityForm form = LoadModalityForm(record);
        EXPECT_EQ(form.addressChoice, c.choice);
        EXPECT_EQ(form.addressChoice == AddressChoice::IpAddress ? form.ipAddress : form.hostName, c.host);
        // The record is its own one-entry list, so the duplicate checks find only itself; only the
        // empty host fails, at the hostname check.
        EXPECT_EQ(CheckModalityForm(form, record, {record}), c.host[0] == '\0' ? "Enter an hostname." : "");
        DcmEntity stored;
        StoreModalityForm(form, stored);
        // Whichever field received the text, storing writes it back unchanged.
        EXPECT_EQ(stored.hostname, c.host) << "opens and saves unchanged";
    }
}

TEST(ModalityForm, OKChecksInOrder)
{
    // Checking against a default entity means adding; ct means editing the CT room record.
    const DcmEntity none; // Add: the record's alias is empty
    const DcmEntity ct = Fixture().front();
    // Each case changes Valid() and expects only the first failing message. Cases that spoil two
    // fields show which check runs first: name, AE title, port, address, syntax, duplicates, then
    // the TLS files.
    const struct {
        const char* what;
        void (*change)(ModalityForm&);
        const DcmEntity& record;
        const char* message;
    } cases[] = {
        {"valid", [](ModalityForm&) {}, none, ""},
        {"no name",
         [](ModalityForm& f) {
             f.name.clear();
             f.aeTitle.clear();
         },
         none, "Enter a name."},
        {"no AE title",
         [](ModalityForm& f) {
             f.aeTitle.clear();
             // Port 70000 is also out of range, yet the AE title message wins.
             f.port = 70000;
         },
         none, "Enter an AE Title."},
        {"port",
         [](ModalityForm& f) {
             // 65536 is one past the allowed top of 65535, and it is reported before the empty
             // host name.
             f.port = 65536;
             f.hostName.clear();
         },
         none, "Enter a port between 0 and 65535."},
        {"empty port reads 0", [](ModalityForm& f) { f.port = 0; }, none, ""},
        {"no host",
         [](ModalityForm& f) {
             f.hostName.clear();
             f.syntaxIndex = -1;
         },
         none, "Enter an hostname."},
        {"host unused with IP chosen",
         [](ModalityForm& f) {
             f.addressChoice = AddressChoice::IpAddress;
             // With the IP field chosen, the empty host name is not checked, and "::1" passes as
             // an IPv6 address.
             f.ipAddress = "::1";
             f.hostName.clear();
         },
         none, ""},
        {"bad IP",
         [](ModalityForm& f) {
             f.addressChoice = AddressChoice::IpAddress;
             // 300 is larger than any IPv4 part can be, so the address is refused.
             f.ipAddress = "300.1.1.1";
         },
         none, "Enter a valid IP address."},
        {"no syntax",
         [](ModalityForm& f) {
             f.syntaxIndex = -1;
             // The name is taken as well, which shows that the syntax is checked before the
             // duplicates.
             f.name = "CT room";
         },
         none, "Choose a preferred transfer syntax"},
        {"add: both taken, name first",
         [](ModalityForm& f) {
             // Adding tests the name before the AE title; editing, below, tests the AE title
             // first.
             f.name = "CT room";
             f.aeTitle = "MR_AE";
         },
         none, "Modality with the name 'CT room' is already existing (can not add)"},
        {"add: AE title taken", [](ModalityForm& f) { f.aeTitle = "MR_AE"; }, none,
         "Modality with the AE title 'MR_AE' is already existing (can not add)"},
        {"add: case counts",
         [](ModalityForm& f) {
             // The comparisons are case-sensitive, so lowercase copies of taken values pass.
             f.name = "ct room";
             f.aeTitle = "mr_ae";
         },
         none, ""},
        {"edit: own name and AE title",
         [](ModalityForm& f) {
             // Editing may keep the record's own name and AE title.
             f.name = "CT room";
             f.aeTitle = "CT_AE";
         },
         ct, ""},
        {"edit: both taken, AE title first",
         [](ModalityForm& f) {
             f.name = "MR room";
             f.aeTitle = "MR_AE";
         },
         ct, "Modality with the AE title 'MR_AE' is already existing (can not change)"},
        {"edit: name taken",
         [](ModalityForm& f) {
             f.name = "MR room";
             f.aeTitle = "CT_AE";
         },
         ct, "Modality with the name 'MR room' is already existing (can not change)"},
        {"duplicates before TLS",
         [](ModalityForm& f) {
             f.name = "MR room";
             f.secure = true;
         },
         none, "Modality with the name 'MR room' is already existing (can not add)"},
        {"no key file",
         [](ModalityForm& f) {
             // Secure with only the certificate chosen: the private key is checked before the
             // certificate.
             f.secure = true;
             f.certificateFile = "c.pem";
         },
         none, "Choose a private key file."},
        {"no certificate",
         [](ModalityForm& f) {
             f.secure = true;
             f.privateKeyFile = "k.pem";
         },
         none, "Choose a certificate file."},
        {"password may be empty",
         [](ModalityForm& f) {
             f.secure = true;
             f.privateKeyFile = "k.pem";
             f.certificateFile = "c.pem";
         },
         none, ""},
        {"anonymous needs no files",
         [](ModalityForm& f) {
             // Anonymous TLS needs neither file, and when secure is off, neither the anonymous
             // flag nor the files are checked.
             f.secure = true;
             f.anonymous = true;
         },
         none, ""},
        {"files unused when not secure", [](ModalityForm& f) { f.anonymous = false; }, none, ""},
    };
    const DcmEntityList entities = Fixture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalityForm form = Valid();
        c.change(form);
        // An empty string means every check passed.
        EXPECT_EQ(CheckModalityForm(form, c.record, entities), c.message);
    }
}

// The wizard's other network holds names that are taken too (its AE titles are not: the same
// modality may be in both networks); a title that could not be read must be typed anew.
TEST(ModalityForm, NamesOfTheOtherNetworkAndUnreadableTitles)
{
    const DcmEntity none;
    const DcmEntity ct = Fixture().front();
    // The other network holds the name "Archive" and the AE title PACS; only its names count as
    // taken.
    const DcmEntityList other = {Entity("PACS").Alias("Archive").Host("pacs-01")};
    const struct {
        const char* what;
        void (*change)(ModalityForm&);
        const DcmEntity& record;
        const char* message;
    } cases[] = {
        {"add: name of the other network", [](ModalityForm& f) { f.name = "Archive"; }, none,
         "Modality with the name 'Archive' is already existing in the other network (can not add)"},
        {"add: AE title of the other network", [](ModalityForm& f) { f.aeTitle = "PACS"; }, none, ""},
        {"edit: name of the other network",
         [](ModalityForm& f) {
             f.name = "Archive";
             f.aeTitle = "CT_AE";
         },
         ct, "Modality with the name 'Archive' is already existing in the other network (can not change)"},
        {"edit: own name",
         [](ModalityForm& f) {
             f.name = "CT room";
             f.aeTitle = "CT_AE";
         },
         ct, ""},
        {"a changed title still unreadable", [](ModalityForm& f) { f.aeTitle = "X\xEF\xBF\xBD"; }, none,
         "The AE title holds characters that could not be read (shown as \xEF\xBF\xBD). Type the AE title again."},
    };
    const DcmEntityList entities = Fixture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalityForm form = Valid();
        c.change(form);
        // The other network's list is passed as a fourth argument, by pointer. A changed AE title
        // that holds the sequence marking unreadable characters fails even when its name and title
        // are otherwise free.
        EXPECT_EQ(CheckModalityForm(form, c.record, entities, &other), c.message);
    }
    // A stored title that is not UTF-8, left as it was, is the record's own.
    DcmEntity unreadable = Entity("AR\xE9"
                                  "CH")
                               .Alias("Archive")
                               .Host("pacs-01");
    // The title above is split into two literals so that the hex escape ends before "CH". Its
    // bytes are copied unchanged into the form, so the form's title equals the record's own.
    ModalityForm form = Valid();
    form.name = "Archive";
    form.aeTitle = unreadable.aetitle;
    // Given as both the record and the only list entry, the unchanged title counts as the record's
    // own and passes; no other network is given.
    EXPECT_EQ(CheckModalityForm(form, unreadable, {unreadable}), "");
}

// The question before a new AE title takes over an access entry left from an earlier modality
// says whom that entry lets call, and what the modality has afterwards: its own entry, or, when
// it has none, no access at all (nobody may call it).
TEST(ModalityForm, StaleAccessQuestion)
{
    // ALL is built with true and is described as letting every configured modality call; NOBODY
    // and SOME are built with false, and SOME lists its two entities by alias.
    DcmAccessList access;
    access.emplace_back("ALL", true);
    access.emplace_back("NOBODY", false);
    access.emplace_back("SOME", false);
    access.back().AddEntity(Entity("CT_AE").Alias("CT room").Host("pacs-01"));
    access.back().AddEntity(Entity("MR_AE").Alias("MR room").Host("pacs-01"));
    const DcmEntity ct = Fixture().front();
    const struct {
        const char* title;
        const char* callers; // null: no question
    } cases[] = {
        {"ALL", "every configured modality"},
        {"NOBODY", "no modality"},
        {"SOME", "the modalities 'CT room', 'MR room'"},
        {"FREE", nullptr},
        {"CT_AE", nullptr},
    };
    // Each case runs twice: giving the record an access entry of its own under CT_AE changes only
    // the sentence about what remains afterwards.
    for (const bool ownEntry : {true, false}) {
        SCOPED_TRACE(ownEntry ? "with an entry of its own" : "without an entry of its own");
        DcmAccessList list = access;
        if (ownEntry)
            list.emplace_back("CT_AE", false);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title);
            ModalityForm form = Valid();
            form.name = "CT room";
            // The test edits ct under its own name but with a new title. FREE has no access entry
            // and CT_AE is the record's own title, so neither of them asks.
            form.aeTitle = c.title;
            const std::string question = StaleAccessQuestion(form, ct, list);
            if (c.callers == nullptr) {
                EXPECT_EQ(question, "");
                continue;
            }
            // Without its own entry, the sentence names the new title; for ALL, for example, it
            // reads "afterwards no modality may call 'ALL' until ...".
            const std::string after =
                ownEntry ? "'CT room' keeps its own access rights under the new AE title, and that entry is removed."
                         : std::string("'CT room' has no access entry of its own: that entry is removed, and "
                                       "afterwards no modality may call '") +
                               c.title + "' until you give it access rights on the page \"Access control\".";
            EXPECT_EQ(question, std::string("The AE title '") + c.title +
                                    "' still has an access entry from an earlier modality: it lets " + c.callers +
                                    " call '" + c.title + "'.\n\n" + after + "\n\nDo you want to change the AE title?");
        }
    }
    // Adding asks nothing: a new modality takes over an entry made for its title.
    ModalityForm form = Valid();
    form.aeTitle = "ALL";
    // A default record means adding, so the question stays empty.
    EXPECT_EQ(StaleAccessQuestion(form, DcmEntity(), access), "");
}

TEST(ModalityForm, StoreRules)
{
    ModalityForm form = Valid();
    form.privateKeyFile = "/pki/k.pem";
    form.certificateFile = "/pki/c.pem";
    form.password = "secret";
    form.certVerification = 2;
    form.ipAddress = "10.0.0.9"; // not chosen: ignored
    form.enableConversion = false;
    // Index 7 stores as 24, the pair {24, 7} of the load table.
    form.syntaxIndex = 7;
    form.deflatedNonImage = true; // stored as checked, also while disabled

    const struct {
        const char* what;
        bool secure;
        bool anonymous;
        bool authenticate;
        const char* key;
        const char* password;
        int verification;
    } cases[] = {
        {"secure", true, false, true, "/pki/k.pem", "secret", 2},
        {"secure and anonymous", true, true, false, "", "", 2},
        {"not secure", false, false, false, "", "", 0},
        {"not secure, anonymous", false, true, false, "", "", 0},
    };
    // Only the two flags vary. Authenticate is stored as secure without anonymous; the key,
    // certificate and password are stored only in that case, and the verification level only when
    // secure, otherwise 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.secure = c.secure;
        form.anonymous = c.anonymous;
        DcmEntity record = Entity("OLD").Alias("old").Host("pacs-01");
        // The old key on the record shows that storing clears it rather than keeping it.
        record.privatekeyfile = "/old.key";
        StoreModalityForm(form, record);
        EXPECT_EQ(record.alias, "New");
        EXPECT_EQ(record.aetitle, "NEW_AE");
        EXPECT_EQ(record.hostname, "pacs-02.example");
        // Port 104 comes from the form's default, which Valid() leaves untouched.
        EXPECT_EQ(record.port, 104);
        EXPECT_FALSE(record.enableconversion);
        EXPECT_EQ(record.preferredsyntax, 24);
        EXPECT_TRUE(record.deflatednonimage);
        EXPECT_EQ(record.secure, c.secure);
        EXPECT_EQ(record.authenticate, c.authenticate);
        EXPECT_EQ(record.privatekeyfile, c.key);
        EXPECT_EQ(record.certificatefile, c.key[0] ? "/pki/c.pem" : "");
        EXPECT_EQ(record.privatepassword, c.password);
        EXPECT_EQ(record.certverification, c.verification);
    }
}

TEST(ModalityForm, LoadShowsTlsAndClampsVerification)
{
    DcmEntity record = Entity("A_AE").Alias("A").Host("pacs-01");
    record.secure = true;
    // Authenticate false loads as anonymous checked, and a verification of -1 is clamped to 0.
    record.authenticate = false;
    record.privatekeyfile = "/k";
    record.certverification = -1; // written by the editable box of older versions
    const ModalityForm form = LoadModalityForm(record);
    EXPECT_TRUE(form.secure);
    EXPECT_TRUE(form.anonymous);
    EXPECT_EQ(form.privateKeyFile, "/k");
    EXPECT_EQ(form.certVerification, 0);
}

TEST(ModalityForm, EnablingRules)
{
    // The expected values: the host or IP field follows the address choice; anonymous is enabled
    // only when secure; the key files when secure and not anonymous; the syntax list unless
    // conversion is off; deflation at syntax index 3 or above with conversion on.
    const struct {
        const char* what;
        void (*change)(ModalityForm&);
        ModalityEnabling expected; // host, ip, anonymous, key files, syntax, deflation
    } cases[] = {
        {"defaults", [](ModalityForm&) {}, {true, false, false, false, true, false}},
        {"IP",
         [](ModalityForm& f) { f.addressChoice = AddressChoice::IpAddress; },
         {false, true, false, false, true, false}},
        {"secure", [](ModalityForm& f) { f.secure = true; }, {true, false, true, true, true, false}},
        {"secure, anonymous",
         [](ModalityForm& f) { f.secure = f.anonymous = true; },
         {true, false, true, false, true, false}},
        {"anonymous alone", [](ModalityForm& f) { f.anonymous = true; }, {true, false, false, false, true, false}},
        {"compressed", [](ModalityForm& f) { f.syntaxIndex = 3; }, {true, false, false, false, true, true}},
        {"compressed, no conversion",
         [](ModalityForm& f) {
             f.syntaxIndex = 11;
             f.enableConversion = false;
         },
         {true, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a default form, so the "defaults" case shows which fields a fresh
        // form enables.
        ModalityForm form;
        c.change(form);
        const ModalityEnabling e = GetModalityEnabling(form);
        EXPECT_EQ(e.hostName, c.expected.hostName);
        EXPECT_EQ(e.ipAddress, c.expected.ipAddress);
        EXPECT_EQ(e.anonymous, c.expected.anonymous);
        EXPECT_EQ(e.keyFiles, c.expected.keyFiles);
        EXPECT_EQ(e.syntax, c.expected.syntax);
        EXPECT_EQ(e.deflatedNonImage, c.expected.deflatedNonImage);
    }
}

TEST(ModalityForm, PingTarget)
{
    // The chosen address field is the target, and the other one is ignored (the "x" here). An
    // empty host name or an invalid IP gives an error and an empty target, and the IP is quoted in
    // the error even when it is empty.
    const struct {
        AddressChoice choice;
        const char* host;
        const char* ip;
        const char* target;
        const char* error;
    } cases[] = {
        {AddressChoice::HostName, "pacs-01", "x", "pacs-01", ""},
        {AddressChoice::HostName, "", "10.0.0.1", "", "Hostname is empty."},
        {AddressChoice::IpAddress, "pacs", "10.0.0.1", "10.0.0.1", ""},
        {AddressChoice::IpAddress, "pacs", "fd00::7", "fd00::7", ""},
        {AddressChoice::IpAddress, "pacs", "10.0.0", "", "'10.0.0' is not a valid IP address."},
        {AddressChoice::IpAddress, "pacs", "", "", "'' is not a valid IP address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "/" + c.ip);
        ModalityForm form;
        form.addressChoice = c.choice;
        form.hostName = c.host;
        form.ipAddress = c.ip;
        const ModalityPingTarget target = GetModalityPingTarget(form);
        EXPECT_EQ(target.host, c.target);
        EXPECT_EQ(target.error, c.error);
    }
}
