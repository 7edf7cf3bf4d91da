/*
 * Builds step 1 of the wizard. Two radio buttons in a button group choose a two-network or a
 * single-network environment; each has a clickable picture and host fields, and the two-network
 * case also has a transfer syntax combo. Every change to the choice, a host or the syntax runs
 * UpdateControls. It reads all fields, enables only those of the chosen environment, and lets
 * CheckWizardStep1 decide the wizard buttons and whether the hosts clash. OnSetActive clears the
 * buttons until such a change, and OnWizardNext passes the fields to StoreWizardStep1 for the
 * sheet's settings.
 */
#include "configurator/ui/wizard/CWizardPage2.h"

#include <functional>
#include <string>
#include <utility>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/core/controls/TransferSyntaxName.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "configurator/ui/wizard/WizardPageParts.h"
#include "configurator/ui/wizard/WizardPictures.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

namespace {

// All three host fields share one filter: letters and digits, the extra characters of
// kWizardHostExtraChars, and at most kWizardHostMaxLength characters.
CEditEx* HostEdit(QWidget* parent, ControlName id)
{
    auto* edit = Named<CEditEx>(id, parent);
    edit->SetAlphanumeric();
    edit->AddAllowedChars(kWizardHostExtraChars);
    edit->setMaxLength(kWizardHostMaxLength);
    return edit;
}

// A picture that selects its environment when clicked.
class ClickablePicture : public QLabel {
public:
    ClickablePicture(const QPixmap& pixmap, std::function<void()> onClick, QWidget* parent)
        : QLabel(parent), onClick_(std::move(onClick))
    {
        setPixmap(pixmap);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only a left press runs the callback; the event is not handed on to QLabel.
    void mousePressEvent(QMouseEvent* event) override
    {
        RunGuarded("wizard picture", [&] {
            if (event->button() == Qt::LeftButton)
                onClick_();
        });
    }

private:
    std::function<void()> onClick_;
};

} // namespace

CWizardPage2::CWizardPage2(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kGeneralPage)
{
    setTitle(QStringLiteral("Step 1 - General"));
    setSubTitle(QStringLiteral("Choose your environment"));

    environment_ = new QButtonGroup(this);
    twoNetworks_ = Named<QRadioButton>(ControlNames::Wizard::kTwoNetworks, this,
                                       QStringLiteral("Environment 1 - two networks (2x Quendra)"));
    singleNetwork_ = Named<QRadioButton>(ControlNames::Wizard::kSingleNetwork, this,
                                         QStringLiteral("Environment 2 - single network (1x Quendra)"));
    // The button ids are the environment constants, so checkedId() in ReadFields gives the
    // environment directly, or -1 when neither is checked.
    environment_->addButton(twoNetworks_, kWizardTwoNetworks);
    environment_->addButton(singleNetwork_, kWizardSingleNetwork);

    // setChecked does not emit the group's idClicked, so each picture's callback calls
    // UpdateControls itself after checking its button.
    const auto select = [this](QRadioButton* button) {
        return [this, button] {
            button->setChecked(true);
            UpdateControls();
        };
    };
    auto* twoPicture = new ClickablePicture(WizardPictures::TwoNetworks(), select(twoNetworks_), this);
    SetControlName(*twoPicture, ControlNames::Wizard::kTwoNetworksPicture);
    auto* singlePicture = new ClickablePicture(WizardPictures::SingleNetwork(), select(singleNetwork_), this);
    SetControlName(*singlePicture, ControlNames::Wizard::kSingleNetworkPicture);

    hostA_ = HostEdit(this, ControlNames::Wizard::kHostA);
    hostB_ = HostEdit(this, ControlNames::Wizard::kHostB);
    host_ = HostEdit(this, ControlNames::Wizard::kHost);
    syntax_ = Named<QComboBox>(ControlNames::Wizard::kSyntax, this);
    // Each item shows the syntax name and keeps the syntax number as its data, which ReadFields
    // reads back.
    for (const int number : kWizardSyntaxNumbers)
        syntax_->addItem(QString::fromStdString(GetTransferSyntaxName(number)), number);
    // Index -1 leaves no syntax chosen, which ReadFields reports as syntaxNumber -1.
    syntax_->setCurrentIndex(-1);

    auto* twoGroup = new QGroupBox(this);
    auto* twoLayout = new QGridLayout(twoGroup);
    // The radio button spans all three columns, the picture fills column 0 below it, the labels
    // sit in column 1, and the fields sit in column 2, which takes the spare width.
    twoLayout->addWidget(twoNetworks_, 0, 0, 1, 3);
    twoLayout->addWidget(twoPicture, 1, 0, 4, 1, Qt::AlignTop);
    twoLayout->addWidget(
        WrappedText(twoGroup, QStringLiteral("Please, enter the externally reachable hostname/IP address of "
                                             "each Quendra and the used compression type for the transfer "
                                             "between the routers.")),
        1, 1, 1, 2);
    twoLayout->addWidget(new QLabel(QStringLiteral("IP/hostname of Quendra A"), twoGroup), 2, 1);
    twoLayout->addWidget(hostA_, 2, 2);
    twoLayout->addWidget(new QLabel(QStringLiteral("IP/hostname of Quendra B"), twoGroup), 3, 1);
    twoLayout->addWidget(hostB_, 3, 2);
    twoLayout->addWidget(new QLabel(QStringLiteral("Transfer syntax (compression type)"), twoGroup), 4, 1);
    twoLayout->addWidget(syntax_, 4, 2);
    twoLayout->setColumnStretch(2, 1);

    auto* singleGroup = new QGroupBox(this);
    auto* singleLayout = new QGridLayout(singleGroup);
    singleLayout->addWidget(singleNetwork_, 0, 0, 1, 3);
    singleLayout->addWidget(singlePicture, 1, 0, 2, 1, Qt::AlignTop);
    singleLayout->addWidget(
        WrappedText(singleGroup, QStringLiteral("Please, enter the hostname / IP address of the Quendra "
                                                "machine that can be reached from all modalities within "
                                                "the network. ")),
        1, 1, 1, 2);
    // AlignTop keeps the label and field at the top of their row beside the taller picture.
    singleLayout->addWidget(new QLabel(QStringLiteral("IP/hostname of Quendra"), singleGroup), 2, 1, Qt::AlignTop);
    singleLayout->addWidget(host_, 2, 2, Qt::AlignTop);
    singleLayout->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(twoGroup);
    layout->addWidget(singleGroup);

    // idClicked fires only on user clicks, which is why the pictures and the constructor call
    // UpdateControls directly.
    connect(environment_, &QButtonGroup::idClicked, this, GuardedSlot("OnEnvironment", [this] { UpdateControls(); }));
    connect(syntax_, &QComboBox::currentIndexChanged, this, GuardedSlot("OnSyntax", [this] { UpdateControls(); }));
    for (CEditEx* edit : {hostA_, hostB_, host_})
        connect(edit, &QLineEdit::textChanged, this, GuardedSlot("OnChangeHost", [this] { UpdateControls(); }));

    // Two networks is the starting choice; the call sets the enabled states, since setChecked
    // emits no idClicked.
    twoNetworks_->setChecked(true);
    UpdateControls();
}

WizardStep1Fields CWizardPage2::ReadFields() const
{
    WizardStep1Fields fields;
    fields.environment = environment_->checkedId();
    fields.hostA = hostA_->text().toStdString();
    fields.hostB = hostB_->text().toStdString();
    fields.host = host_->text().toStdString();
    // An empty choice gives -1 rather than the data of no item.
    fields.syntaxNumber = syntax_->currentIndex() < 0 ? -1 : syntax_->currentData().toInt();
    return fields;
}

void CWizardPage2::UpdateControls()
{
    const WizardStep1Fields fields = ReadFields();
    // With neither environment checked, both flags are false and all host and syntax fields are
    // disabled.
    const bool two = fields.environment == kWizardTwoNetworks;
    const bool single = fields.environment == kWizardSingleNetwork;
    host_->setEnabled(single);
    hostA_->setEnabled(two);
    hostB_->setEnabled(two);
    syntax_->setEnabled(two);
    const WizardStep1State state = CheckWizardStep1(fields);
    // Buttons change only while this page is shown, so calls from the constructor or the pictures
    // on another page leave that page's buttons alone.
    if (sheet_.currentPage() == this)
        sheet_.SetWizardButtons(state.buttons);
    // The message appears on each update for which CheckWizardStep1 reports equal hosts, so every
    // edit that keeps them equal shows it again.
    if (state.hostsEqual)
        sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane,
                                     QString::fromStdString(kHostsEqualMessage));
}

void CWizardPage2::OnSetActive()
{
    // Also after coming back: Next waits for a change of a control of this step.
    sheet_.SetWizardButtons(kWizardNone);
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

bool CWizardPage2::OnWizardNext()
{
    // Fields of both environments are passed on, and Next always proceeds; which values matter is
    // left to StoreWizardStep1.
    StoreWizardStep1(ReadFields(), sheet_.Settings());
    return true;
}
