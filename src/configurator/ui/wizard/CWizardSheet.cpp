#include "configurator/ui/wizard/CWizardSheet.h"

#include <functional>
#include <utility>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFontInfo>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/AppFolders.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CFontStatic.h"
#include "configurator/ui/dialogs/CModalityDlg.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/FileChooser.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/TelvanePictures.h"
#include "configurator/core/controls/TransferSyntaxName.h"
#include "configurator/ui/wizard/WizardPictures.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using namespace Telvane;

const QColor kTitleColour(1, 182, 232);

std::string ToUtf8(const QString& text)
{
    return text.toStdString();
}

QLabel* Text(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

CEditEx* HostEdit(QWidget* parent, ControlName id)
{
    auto* edit = Named<CEditEx>(id, parent);
    edit->SetAlphanumeric();
    edit->AddAllowedChars(kWizardHostExtraChars);
    edit->setMaxLength(kWizardHostMaxLength);
    return edit;
}

// The exterior pages' texts: Verdana in the title colour on the window colour.
void StyleExteriorText(CFontStatic& text, int height, unsigned flags)
{
    text.SetFontStyle(QStringLiteral("Verdana"), height, kTitleColour, flags | CFontStatic::kAntialiased);
    text.SetBackgroundColor(text.palette().color(QPalette::Base));
    text.setWordWrap(true);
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

// ---------------------------------------------------------------------------------------------
// Page base

CWizardPageBase::CWizardPageBase(CWizardSheet& sheet, ControlName id) : sheet_(sheet)
{
    SetControlName(*this, id);
}

bool CWizardPageBase::isComplete() const
{
    return (sheet_.WizardButtons() & (kWizardNext | kWizardFinish)) != 0 && !sheet_.Busy();
}

bool CWizardPageBase::validatePage()
{
    bool next = false;
    RunGuarded("wizard Next", [&] { next = OnWizardNext(); });
    return next;
}

// ---------------------------------------------------------------------------------------------
// Welcome

CWizardPage1::CWizardPage1(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kWelcomePage)
{
    auto* title = Named<CFontStatic>(ControlNames::Wizard::kWelcomeTitle, this);
    title->setText(QStringLiteral("Welcome to the wizard for Quendra"));
    StyleExteriorText(*title, 17, CFontStatic::kBold);
    auto* text = Named<CFontStatic>(ControlNames::Wizard::kWelcomeText, this);
    text->setText(QStringLiteral("The wizard will help you to easily configure the Quendra application. Click on "
                                 "'Next' to continue."));
    StyleExteriorText(*text, 14, 0);
    setPixmap(QWizard::WatermarkPixmap, WizardPictures::Watermark());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addStretch();
}

void CWizardPage1::OnSetActive()
{
    sheet_.SetWizardButtons(kWizardNext);
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

// ---------------------------------------------------------------------------------------------
// Step 1 - General

CWizardPage2::CWizardPage2(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kGeneralPage)
{
    setTitle(QStringLiteral("Step 1 - General"));
    setSubTitle(QStringLiteral("Choose your environment"));

    environment_ = new QButtonGroup(this);
    twoNetworks_ = Named<QRadioButton>(ControlNames::Wizard::kTwoNetworks, this,
                                       QStringLiteral("Environment 1 - two networks (2x Quendra)"));
    singleNetwork_ = Named<QRadioButton>(ControlNames::Wizard::kSingleNetwork, this,
                                         QStringLiteral("Environment 2 - single network (1x Quendra)"));
    environment_->addButton(twoNetworks_, kWizardTwoNetworks);
    environment_->addButton(singleNetwork_, kWizardSingleNetwork);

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
    for (const int number : kWizardSyntaxNumbers)
        syntax_->addItem(QString::fromStdString(GetTransferSyntaxName(number)), number);
    syntax_->setCurrentIndex(-1);

    auto* twoGroup = new QGroupBox(this);
    auto* twoLayout = new QGridLayout(twoGroup);
    twoLayout->addWidget(twoNetworks_, 0, 0, 1, 3);
    twoLayout->addWidget(twoPicture, 1, 0, 4, 1, Qt::AlignTop);
    twoLayout->addWidget(Text(twoGroup, QStringLiteral("Please, enter the externally reachable hostname/IP address of "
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
    singleLayout->addWidget(Text(singleGroup, QStringLiteral("Please, enter the hostname / IP address of the Quendra "
                                                             "machine that can be reached from all modalities within "
                                                             "the network. ")),
                            1, 1, 1, 2);
    singleLayout->addWidget(new QLabel(QStringLiteral("IP/hostname of Quendra"), singleGroup), 2, 1, Qt::AlignTop);
    singleLayout->addWidget(host_, 2, 2, Qt::AlignTop);
    singleLayout->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(twoGroup);
    layout->addWidget(singleGroup);

    connect(environment_, &QButtonGroup::idClicked, this, GuardedSlot("OnEnvironment", [this] { UpdateControls(); }));
    connect(syntax_, &QComboBox::currentIndexChanged, this, GuardedSlot("OnSyntax", [this] { UpdateControls(); }));
    for (CEditEx* edit : {hostA_, hostB_, host_})
        connect(edit, &QLineEdit::textChanged, this, GuardedSlot("OnChangeHost", [this] { UpdateControls(); }));

    twoNetworks_->setChecked(true);
    UpdateControls();
}

WizardStep1Fields CWizardPage2::ReadFields() const
{
    WizardStep1Fields fields;
    fields.environment = environment_->checkedId();
    fields.hostA = ToUtf8(hostA_->text());
    fields.hostB = ToUtf8(hostB_->text());
    fields.host = ToUtf8(host_->text());
    fields.syntaxNumber = syntax_->currentIndex() < 0 ? -1 : syntax_->currentData().toInt();
    return fields;
}

void CWizardPage2::UpdateControls()
{
    const WizardStep1Fields fields = ReadFields();
    const bool two = fields.environment == kWizardTwoNetworks;
    const bool single = fields.environment == kWizardSingleNetwork;
    host_->setEnabled(single);
    hostA_->setEnabled(two);
    hostB_->setEnabled(two);
    syntax_->setEnabled(two);
    const WizardStep1State state = CheckWizardStep1(fields);
    if (sheet_.currentPage() == this)
        sheet_.SetWizardButtons(state.buttons);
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
    StoreWizardStep1(ReadFields(), sheet_.Settings());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Step 2 - Quendra Settings

CWizardPage3::CWizardPage3(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kSettingsPage)
{
    setTitle(QStringLiteral("Step 2 - Quendra Settings"));
    setSubTitle(QStringLiteral("Configure the settings for Quendra"));
    const WizardSettings& settings = sheet_.Settings();

    port_ = Named<CEditEx>(ControlNames::Wizard::kPort, this);
    port_->SetMode(EditFilter::kInteger);
    port_->SetRange(kWizardPortMinimum, kWizardPortMaximum);
    port_->setText(QString::number(settings.listenPort));
    auto* upDown = Named<QWidget>(ControlNames::Wizard::kPortUpDown, this);
    auto* up = Named<QToolButton>(ControlNames::Wizard::kPortUp, upDown);
    up->setArrowType(Qt::UpArrow);
    auto* down = Named<QToolButton>(ControlNames::Wizard::kPortDown, upDown);
    down->setArrowType(Qt::DownArrow);
    auto* upDownLayout = new QVBoxLayout(upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    for (QToolButton* button : {up, down}) {
        button->setFixedSize(18, 12);
        upDownLayout->addWidget(button);
    }
    connect(up, &QToolButton::clicked, this, GuardedSlot("OnDeltaPort", [this] { OnDeltaPort(-1); }));
    connect(down, &QToolButton::clicked, this, GuardedSlot("OnDeltaPort", [this] { OnDeltaPort(1); }));

    const auto slider = [this](ControlName id, int minimum, int maximum, int value) {
        auto* control = Named<QSlider>(id, this, Qt::Horizontal);
        control->setRange(minimum, maximum);
        control->setValue(value);
        connect(control, &QSlider::valueChanged, this, GuardedSlot("OnHScroll", [this] { UpdateValueTexts(); }));
        return control;
    };
    quality_ = slider(ControlNames::Wizard::kQuality, 1, 100, settings.jpegQuality);
    deviation_ = slider(ControlNames::Wizard::kDeviation, 0, 255, settings.jpegLsDeviation);
    ratio_ = slider(ControlNames::Wizard::kRatio, 1, 100, settings.jpeg2000Ratio);
    qualityText_ = Named<QLabel>(ControlNames::Wizard::kQualityText, this);
    deviationText_ = Named<QLabel>(ControlNames::Wizard::kDeviationText, this);
    ratioText_ = Named<QLabel>(ControlNames::Wizard::kRatioText, this);
    lossless_ = Named<QLabel>(ControlNames::Wizard::kLossless, this, QStringLiteral("(Lossless)"));
    for (QLabel* value : {qualityText_, deviationText_, ratioText_})
        value->setMinimumWidth(48);

    auto* dicom = new QGroupBox(QStringLiteral("DICOM"), this);
    auto* dicomLayout = new QGridLayout(dicom);
    dicomLayout->addWidget(Text(dicom, QStringLiteral("Define the network listen port(s). The application will listen "
                                                      "on this port for incoming connection requests. The port shall "
                                                      "not be in use by any other application on the system(s).")),
                           0, 0, 1, 4);
    dicomLayout->addWidget(new QLabel(QStringLiteral("Listen port"), dicom), 1, 0);
    dicomLayout->addWidget(port_, 1, 1);
    dicomLayout->addWidget(upDown, 1, 2);
    dicomLayout->setColumnStretch(3, 1);

    auto* compression = new QGroupBox(QStringLiteral("Compression"), this);
    auto* compressionLayout = new QGridLayout(compression);
    compressionLayout->addWidget(
        Text(compression,
             QStringLiteral("Set the compression quality or the compression ratio. The quality is used for "
                            "JPEG Lossy. A lower quality value will increase the compression ratio. The "
                            "ratio is used for JPEG 2000 only.")),
        0, 0, 1, 4);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG Lossy Quality"), compression), 1, 0);
    compressionLayout->addWidget(quality_, 1, 1);
    compressionLayout->addWidget(qualityText_, 1, 2);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG-LS Near-lossless deviation"), compression), 2, 0);
    compressionLayout->addWidget(deviation_, 2, 1);
    compressionLayout->addWidget(deviationText_, 2, 2);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG 2000 ratio"), compression), 3, 0);
    compressionLayout->addWidget(ratio_, 3, 1);
    compressionLayout->addWidget(ratioText_, 3, 2);
    compressionLayout->addWidget(lossless_, 3, 3);
    compressionLayout->addWidget(
        Text(compression,
             QStringLiteral("A ratio value of 1 will force the JPEG 2000 codec to use a lossless "
                            "compression. Choose a ratio higher than 1 and select JPEG 2000 as lossy and "
                            "JPEG 2000 LosslessOnly as lossless transfer syntaxes in case you need both.")),
        4, 0, 1, 4);
    compressionLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dicom);
    layout->addWidget(compression);
    layout->addStretch();

    connect(port_, &QLineEdit::textChanged, this, GuardedSlot("OnChangePort", [this](const QString& text) {
                if (sheet_.currentPage() == this)
                    sheet_.SetWizardButtons(WizardStep2Buttons(ToUtf8(text)));
            }));
    UpdateValueTexts();
}

void CWizardPage3::UpdateValueTexts()
{
    qualityText_->setText(QString::fromStdString(WizardQualityText(quality_->value())));
    deviationText_->setText(QString::fromStdString(WizardDeviationText(deviation_->value())));
    ratioText_->setText(QString::fromStdString(WizardRatioText(ratio_->value())));
    // Hidden, it keeps its place: the row does not jump while the slider moves.
    QSizePolicy policy = lossless_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    lossless_->setSizePolicy(policy);
    lossless_->setVisible(ratio_->value() == 1);
}

void CWizardPage3::OnDeltaPort(int delta)
{
    port_->setText(QString::fromStdString(StepWizardPort(ToUtf8(port_->text()), delta)));
}

void CWizardPage3::OnSetActive()
{
    sheet_.SetWizardButtons(WizardStep2Buttons(ToUtf8(port_->text())));
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

bool CWizardPage3::OnWizardNext()
{
    WizardSettings& settings = sheet_.Settings();
    settings.listenPort = WizardPortValue(ToUtf8(port_->text()));
    settings.jpegQuality = quality_->value();
    settings.jpeg2000Ratio = ratio_->value();
    settings.jpegLsDeviation = deviation_->value();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Step 3 - DICOM Modalities

CWizardPage4::CWizardPage4(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kModalitiesPage)
{
    setTitle(QStringLiteral("Step 3 - DICOM Modalities"));
    setSubTitle(QStringLiteral("Add your network modalities and their individual compression mode"));

    auto* group = new QGroupBox(QStringLiteral("DICOM Modalities"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(Text(group, QStringLiteral("Define your modalities in either one network or both networks (based "
                                               "on the environment setting you select on page 1 of this wizard). If "
                                               "you want to change your environment setting you may use \"Back\".")),
                    0, 0, 1, 2);
    ControlName listIds[2] = {ControlNames::Wizard::kListA, ControlNames::Wizard::kListB};
    ControlName buttonIds[2][3] = {
        {ControlNames::Wizard::kAddA, ControlNames::Wizard::kEditA, ControlNames::Wizard::kDeleteA},
        {ControlNames::Wizard::kAddB, ControlNames::Wizard::kEditB, ControlNames::Wizard::kDeleteB}};
    const QString buttonTexts[3] = {QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete")};
    for (int network = 0; network < 2; ++network) {
        auto* label = network == 0
                          ? new QLabel(QStringLiteral("Network A"), group)
                          : Named<QLabel>(ControlNames::Wizard::kNetworkBLabel, group, QStringLiteral("Network B"));
        auto* list = Named<QTreeWidget>(listIds[network], group);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setColumnCount(kWizardModalityColumnCount);
        QStringList titles;
        for (const char* title : kWizardModalityColumns)
            titles << QString::fromLatin1(title);
        list->setHeaderLabels(titles);
        for (int column = 0; column < kWizardModalityColumnCount; ++column)
            list->setColumnWidth(column, kWizardModalityColumnWidths[column]);
        list->setMinimumHeight(90);
        (network == 0 ? listA_ : listB_) = list;
        connect(list, &QTreeWidget::itemDoubleClicked, this, GuardedSlot("OnDblClk", [this, network] {
                    if (network == 0 || environment_ == kWizardTwoNetworks)
                        OnEdit(network);
                }));

        auto* buttons = new QVBoxLayout;
        for (int i = 0; i < 3; ++i) {
            auto* button = CommandButton(buttonTexts[i], buttonIds[network][i], group);
            buttons->addWidget(button);
            if (network == 1)
                buttonsB_[i] = button;
            connect(button, &QPushButton::clicked, this, GuardedSlot("wizard modality button", [this, network, i] {
                        if (i == 0)
                            OnAdd(network);
                        else if (i == 1)
                            OnEdit(network);
                        else
                            OnDelete(network);
                    }));
        }
        buttons->addStretch();
        grid->addWidget(label, 1 + network * 2, 0, 1, 2);
        grid->addWidget(list, 2 + network * 2, 0);
        grid->addLayout(buttons, 2 + network * 2, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}

DcmEntityList& CWizardPage4::Network(int network)
{
    return network == 0 ? sheet_.Settings().modalitiesA : sheet_.Settings().modalitiesB;
}

// Both networks' modalities go into each configuration of two routers, so there a name must
// not be taken in the other network either.
const DcmEntityList* CWizardPage4::OtherNetwork(int network)
{
    return environment_ == kWizardTwoNetworks ? &Network(1 - network) : nullptr;
}

std::string CWizardPage4::SelectedAETitle(int network) const
{
    const QList<QTreeWidgetItem*> selected = List(network)->selectedItems();
    if (selected.size() != 1)
        return {};
    return ToUtf8(selected.front()->text(kWizardModalityAETitleColumn));
}

void CWizardPage4::OnSetActive()
{
    environment_ = sheet_.Settings().environment;
    FillLists();
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

void CWizardPage4::FillLists()
{
    const bool two = environment_ == kWizardTwoNetworks;
    listB_->setEnabled(two);
    for (QPushButton* button : buttonsB_)
        button->setEnabled(two);
    for (int network = 0; network < 2; ++network) {
        QTreeWidget* list = List(network);
        list->clear();
        if (network == 1 && !two)
            continue;
        int number = 1;
        for (const DcmEntity& entity : Network(network)) {
            QStringList cells;
            for (const std::string& cell : WizardModalityRow(entity, number++))
                cells << QString::fromStdString(cell);
            list->addTopLevelItem(new QTreeWidgetItem(cells));
        }
    }
    if (sheet_.currentPage() == this)
        sheet_.SetWizardButtons(WizardStep3Buttons(environment_, Network(0), Network(1)));
}

void CWizardPage4::OnAdd(int network)
{
    CModalityDlg dialog(sheet_.GetPrompter(), sheet_.GetFiles(), Network(network), this);
    dialog.otherNetwork = OtherNetwork(network);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    DcmEntities::AddEntity(Network(network), dialog.entity);
    FillLists();
}

void CWizardPage4::OnEdit(int network)
{
    const std::string aetitle = SelectedAETitle(network);
    if (aetitle.empty())
        return;
    DcmEntity* entity = DcmEntities::GetEntity(Network(network), aetitle);
    if (entity == nullptr)
        return;
    CModalityDlg dialog(sheet_.GetPrompter(), sheet_.GetFiles(), Network(network), this);
    dialog.otherNetwork = OtherNetwork(network);
    dialog.entity = *entity;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    *entity = dialog.entity;
    FillLists();
}

void CWizardPage4::OnDelete(int network)
{
    const std::string aetitle = SelectedAETitle(network);
    if (aetitle.empty())
        return;
    if (sheet_.GetPrompter().Ask(this, Prompter::Icon::Question, kTelvane,
                                 QString::fromStdString(DeleteWizardModalityQuestion(aetitle))) !=
        Prompter::Answer::Yes)
        return;
    DcmEntities::RemoveEntitiesByAETitle(Network(network), aetitle);
    FillLists();
}

bool CWizardPage4::OnWizardNext()
{
    if (environment_ == kWizardTwoNetworks) {
        // The modality dialog keeps a name out of the other network only while the environment
        // has two networks: names entered in the other environment are checked here.
        const std::string shared = SharedNameMessage(SharedNames(Network(0), Network(1)));
        if (!shared.empty()) {
            sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(shared));
            return false;
        }
        const std::string warning = SharedAETitleWarning(SharedAETitles(Network(0), Network(1)));
        if (!warning.empty())
            sheet_.GetPrompter().Message(this, Prompter::Icon::Warning, kTelvane, QString::fromStdString(warning));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Step 4 - Configuration Files

CWizardPage5::CWizardPage5(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kFilesPage)
{
    setTitle(QStringLiteral("Step 4 - Configuration Files"));
    setSubTitle(QStringLiteral("Select the folder(s) to store the configuration file(s)"));
    labelA_ = Named<QLabel>(ControlNames::Wizard::kFileALabel, this, QString::fromLatin1(kRouterAFileLabel));
    fileA_ = Named<CEditEx>(ControlNames::Wizard::kFileA, this);
    fileA_->setReadOnly(true);
    labelB_ = Named<QLabel>(ControlNames::Wizard::kFileBLabel, this, QStringLiteral("File for Router B:"));
    fileB_ = Named<CEditEx>(ControlNames::Wizard::kFileB, this);
    fileB_->setReadOnly(true);
    folder_ = CommandButton(QString(), ControlNames::Wizard::kFolder, this);
    folder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    folder_->setIconSize(QSize(15, 15));
    connect(folder_, &QPushButton::clicked, this, GuardedSlot("OnSelectFolder", [this] { OnSelectFolder(); }));

    auto* grid = new QGridLayout(this);
    grid->addWidget(labelA_, 0, 0, 1, 2);
    grid->addWidget(fileA_, 1, 0);
    grid->addWidget(labelB_, 2, 0, 1, 2);
    grid->addWidget(fileB_, 3, 0);
    grid->addWidget(folder_, 3, 1);
    grid->setRowStretch(4, 1);
}

void CWizardPage5::OnSetActive()
{
    std::string ownFile;
    try {
        ownFile = GetConfigurationFile().string();
    } catch (const std::exception& e) {
        sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(e.what()));
    }
    fileA_->setText(QString::fromStdString(ownFile));
    const int environment = sheet_.Settings().environment;
    const bool two = environment == kWizardTwoNetworks;
    labelB_->setVisible(two);
    fileB_->setVisible(two);
    folder_->setVisible(two);
    labelA_->setText(QString::fromLatin1(two ? kRouterAFileLabel : kSingleRouterFileLabel));
    sheet_.SetWizardButtons(WizardStep4Buttons(environment, ToUtf8(fileB_->text())));
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

void CWizardPage5::OnSelectFolder()
{
    Prompter& prompter = sheet_.GetPrompter();
    CPathDialog dialog(prompter, kTelvane, QStringLiteral("Select the folder of Quendra"), QString(), nullptr);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    const WizardFolderChoice choice =
        ChooseRouterBFolder(ToUtf8(dialog.GetPathName()), ToUtf8(fileA_->text()), [&](const std::string& folder) {
            return CPathDialog::EnsureFolderExists(prompter, this, QString::fromStdString(folder));
        });
    if (choice.notice)
        prompter.Message(this, Prompter::Icon::Information, kTelvane, QString::fromStdString(choice.message));
    else if (!choice.message.empty())
        prompter.Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(choice.message));
    fileB_->setText(QString::fromStdString(choice.fileB));
    sheet_.SetWizardButtons(WizardStep4Buttons(sheet_.Settings().environment, choice.fileB));
}

bool CWizardPage5::OnWizardNext()
{
    sheet_.Settings().fileA = ToUtf8(fileA_->text());
    sheet_.Settings().fileB = ToUtf8(fileB_->text());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Step 5 - Create Configuration File(s)

CWizardPage6::CWizardPage6(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kCreatePage)
{
    setTitle(QStringLiteral("Step 5 - Create Configuration File(s)"));
    setSubTitle(QStringLiteral("Create configuration files based on the settings you made"));
    progress_ = Named<QProgressBar>(ControlNames::Wizard::kProgress, this);
    progress_->setRange(1, 5);
    progress_->setValue(1);
    progress_->setTextVisible(false);
    status_ = Named<CFontStatic>(ControlNames::Wizard::kStatus, this);
    status_->SetFontStyle(font().family(), QFontInfo(font()).pixelSize(), palette().color(QPalette::WindowText), 0);
    status_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addStretch();
}

CWizardPage6::~CWizardPage6()
{
    StopWorker();
}

void CWizardPage6::StopWorker()
{
    worker_.Join();
}

void CWizardPage6::OnSetActive()
{
    done_ = false;
    // Which existing files the run replaces, and where their copies go.
    const std::string notice = ReplacedFilesNotice(sheet_.Settings(), sheet_.RunFiles());
    status_->setText(QString::fromLatin1(kReadyText) +
                     (notice.empty() ? QString() : "\n\n" + QString::fromStdString(notice)));
    // The buttons stay as step 4 left them.
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

bool CWizardPage6::OnWizardNext()
{
    if (done_)
        return true;
    if (running_)
        return false;
    reports_.clear();
    errors_.clear();
    failed_ = false;
    progress_->setValue(progress_->minimum());
    running_ = true;
    sheet_.SetBusy(true);
    std::string error;
    const bool started = worker_.Start(
        sheet_.Settings(), sheet_.RunFiles(),
        [this](const WizardProgress& progress) {
            QMetaObject::invokeMethod(
                this, [this, progress] { RunGuarded("wizard progress", [&] { OnProgress(progress); }); },
                Qt::QueuedConnection);
        },
        sheet_.workerPause, error);
    if (!started) {
        running_ = false;
        sheet_.SetBusy(false);
        sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromLatin1(kNoThreadMessage));
        status_->setText(QString::fromLatin1(kNoThreadMessage));
        sheet_.SetWizardButtons(kWizardBack | kWizardNext);
    }
    return false;
}

void CWizardPage6::OnProgress(const WizardProgress& progress)
{
    reports_.push_back(progress);
    if (!taking_)
        TakeNextReport();
}

// One report at a time, with a pause after each, so that every step can be read.
void CWizardPage6::TakeNextReport()
{
    if (reports_.empty()) {
        taking_ = false;
        return;
    }
    taking_ = true;
    const WizardProgress progress = std::move(reports_.front());
    reports_.pop_front();
    if (progress_->value() < progress_->maximum())
        progress_->setValue(progress_->value() + 1);
    status_->setText(QString::fromStdString(progress.text));
    if (IsFailedProgress(progress.code)) {
        failed_ = true;
        errors_ += progress.text + "\n";
    }
    if (IsClosingProgress(progress.code)) {
        QTimer::singleShot(sheet_.reportPause, this, GuardedSlot("wizard closed", [this] {
                               taking_ = false;
                               Closed();
                           }));
        return;
    }
    QTimer::singleShot(sheet_.reportPause, this, GuardedSlot("wizard report", [this] { TakeNextReport(); }));
}

void CWizardPage6::Closed()
{
    worker_.Join();
    running_ = false;
    reports_.clear();
    sheet_.SetBusy(false);
    if (failed_) {
        // The files are not all written: stay here, say what failed, and let the user go back.
        status_->setText(QString::fromStdString(errors_ + "The configuration was not created completely."));
        sheet_.SetWizardButtons(kWizardBack | kWizardNext);
        return;
    }
    done_ = true;
    sheet_.next();
}

// ---------------------------------------------------------------------------------------------
// Finish

CWizardPageFinish::CWizardPageFinish(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kFinishPage)
{
    setFinalPage(true);
    setPixmap(QWizard::WatermarkPixmap, WizardPictures::Watermark());
    text1_ = Named<CFontStatic>(ControlNames::Wizard::kFinishText, this);
    text1_->setText(QStringLiteral("The wizard finished successfully. Click on \"Finish\" to exit the wizard. "));
    text2_ = Named<CFontStatic>(ControlNames::Wizard::kFinishNote, this);
    text2_->setText(QStringLiteral("The wizard did not provide access to all features of Quendra. You can access all "
                                   "features by using the manual mode of the Telvane."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text1_);
    layout->addSpacing(12);
    layout->addWidget(text2_);
    layout->addStretch();
}

void CWizardPageFinish::OnSetActive()
{
    sheet_.SetWizardButtons(kWizardFinish);
    StyleExteriorText(*text1_, 17, CFontStatic::kBold);
    StyleExteriorText(*text2_, 14, 0);
}

// ---------------------------------------------------------------------------------------------
// Sheet

CWizardSheet::CWizardSheet(Prompter& prompter, FileChooser& files, QWidget* parent, int firstPage)
    : QWizard(parent), prompter_(prompter), files_(files)
{
    SetControlName(*this, ControlNames::Wizard::kSheet);
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);
    setWindowIcon(TelvaneIcon());
    setWindowTitle(QString::fromStdString(kWizardTitle));
    setButtonText(QWizard::NextButton, QStringLiteral("Next"));
    setButtonText(QWizard::BackButton, QStringLiteral("Back"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Finish"));

    step5_ = new CWizardPage6(*this);
    CWizardPageBase* pages[] = {new CWizardPage1(*this),     new CWizardPage2(*this), new CWizardPage3(*this),
                                new CWizardPage4(*this),     new CWizardPage5(*this), step5_,
                                new CWizardPageFinish(*this)};
    for (int id = kWelcome; id <= kFinish; ++id) {
        setPage(id, pages[id]);
        // After the wizard's own update of the buttons.
        connect(pages[id], &QWizardPage::completeChanged, this,
                GuardedSlot("ApplyButtons", [this] { ApplyButtons(); }));
    }
    connect(this, &QWizard::currentIdChanged, this,
            GuardedSlot("OnPageChanged", [this](int id) { OnPageChanged(id); }));
    setStartId(firstPage);
}

CWizardSheet::~CWizardSheet()
{
    // The worker reads settings_, which goes before the pages do.
    step5_->StopWorker();
}

int CWizardSheet::DoModal()
{
    return prompter_.Exec(*this);
}

void CWizardSheet::OnPageChanged(int id)
{
    if (auto* page = dynamic_cast<CWizardPageBase*>(this->page(id)))
        page->OnSetActive();
    ApplyButtons();
}

void CWizardSheet::SetWizardButtons(unsigned buttons)
{
    buttons_ = buttons;
    if (QWizardPage* page = currentPage())
        emit page->completeChanged();
    else
        ApplyButtons();
}

void CWizardSheet::SetBusy(bool busy)
{
    busy_ = busy;
    if (busy)
        buttons_ = kWizardNone;
    SetWizardButtons(buttons_);
}

void CWizardSheet::ApplyButtons()
{
    button(QWizard::BackButton)->setEnabled(!busy_ && (buttons_ & kWizardBack) != 0);
    button(QWizard::NextButton)->setEnabled(!busy_ && (buttons_ & kWizardNext) != 0);
    button(QWizard::FinishButton)->setEnabled(!busy_ && (buttons_ & kWizardFinish) != 0);
    button(QWizard::CancelButton)->setEnabled(!busy_);
}

void CWizardSheet::reject()
{
    if (busy_)
        return;
    QWizard::reject();
}
