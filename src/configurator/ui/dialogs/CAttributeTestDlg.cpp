/*
 * A dialog that tests attribute rules on a dataset file for a chosen sending and receiving entity.
 * The constructor builds the widgets once. Each DoModal refills both AE lists from the
 * configuration's entities before showing the dialog. Browse loads the chosen file through
 * Telvane::LoadTestDataset, which shows it in the list, and keeps the path only on success. Run
 * passes the configuration, both list choices and that path to Telvane::RunAttributeTest, whose
 * callback compares the resulting dataset in the list. Errors from either step appear in a
 * critical message box.
 */
#include "configurator/ui/dialogs/CAttributeTestDlg.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/dialogs/AttributeTestDlgLogic.h"
#include "configurator/ui/dialogs/CDcmListCtrl.h"
#include "configurator/ui/controls/CEditEx.h"
#include "gui/FileChooser.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

// The entry's data: the alias and the AE title of the entity it stands for, as the
// configuration's own bytes.
constexpr int kAETitleRole = Qt::UserRole + 1;

// The chosen entry of a list: position, alias and the entity's AE title.
Telvane::AliasChoice Choice(const QComboBox& list)
{
    Telvane::AliasChoice choice;
    choice.index = list.currentIndex();
    // With no selection the index stays -1, and alias and aetitle stay at their defaults.
    if (choice.index >= 0) {
        // The alias is read from the default user role, where OnInitDialog stores it as bytes next
        // to the shown text.
        choice.alias = list.currentData().toByteArray().toStdString();
        choice.aetitle = list.currentData(kAETitleRole).toByteArray().toStdString();
    }
    return choice;
}

} // namespace

CAttributeTestDlg::CAttributeTestDlg(Prompter& prompter, FileChooser& fileChooser, DcmConfiguration* config,
                                     QWidget* parent)
    : QDialog(parent), prompter_(prompter), fileChooser_(fileChooser), config_(config)
{
    Build();
}

void CAttributeTestDlg::Build()
{
    SetControlName(*this, ControlNames::AttributeTest::kDialog);
    setWindowTitle(QStringLiteral("Test attribute rules"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* testData = new QGroupBox(QStringLiteral("Test data"), this);
    SetControlName(*testData, ControlNames::AttributeTest::kTestData);
    auto* grid = new QGridLayout(testData);
    auto label = [&](const QString& text, ControlName id, int row, int column) {
        auto* widget = new QLabel(text, testData);
        SetControlName(*widget, id);
        grid->addWidget(widget, row, column);
    };
    label(QStringLiteral("Dataset file"), ControlNames::AttributeTest::kFileLabel, 0, 0);
    path_ = new CEditEx(testData);
    SetControlName(*path_, ControlNames::AttributeTest::kPath);
    // Read-only: the path changes only through the browse button, after a successful load.
    path_->setReadOnly(true);
    grid->addWidget(path_, 0, 1, 1, 3);
    browse_ = CommandButton(QStringLiteral("..."), ControlNames::AttributeTest::kBrowse, testData);
    // The browse button's width is fitted to its text plus padding, so it does not stretch with
    // the grid.
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    grid->addWidget(browse_, 0, 4);
    label(QStringLiteral("Sending AE name"), ControlNames::AttributeTest::kSenderLabel, 1, 0);
    sender_ = new QComboBox(testData);
    SetControlName(*sender_, ControlNames::AttributeTest::kSender);
    grid->addWidget(sender_, 1, 1);
    label(QStringLiteral("Receiving AE name"), ControlNames::AttributeTest::kReceiverLabel, 1, 2);
    receiver_ = new QComboBox(testData);
    SetControlName(*receiver_, ControlNames::AttributeTest::kReceiver);
    grid->addWidget(receiver_, 1, 3, 1, 2);
    // Columns 1 and 3, the two AE lists and the path field, share the spare width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(testData);

    auto* datasetBox = new QGroupBox(QStringLiteral("Dataset"), this);
    SetControlName(*datasetBox, ControlNames::AttributeTest::kDataset);
    auto* datasetLayout = new QVBoxLayout(datasetBox);
    list_ = new CDcmListCtrl(datasetBox);
    SetControlName(*list_, ControlNames::AttributeTest::kList);
    datasetLayout->addWidget(list_);
    // Stretch factor 1 gives the dataset list all extra height when the dialog is resized.
    layout->addWidget(datasetBox, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    run_ = CommandButton(QStringLiteral("Run"), ControlNames::AttributeTest::kRun, this);
    buttons->addWidget(run_);
    layout->addLayout(buttons);

    connect(browse_, &QPushButton::clicked, this, GuardedSlot("CAttributeTestDlg::OnBrowse", [this] { OnBrowse(); }));
    connect(run_, &QPushButton::clicked, this, GuardedSlot("CAttributeTestDlg::OnRun", [this] { OnRun(); }));
    resize(780, 560);
}

int CAttributeTestDlg::DoModal()
{
    // Runs on every DoModal, so the lists reflect the configuration as it is when the dialog
    // opens.
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CAttributeTestDlg::OnInitDialog()
{
    path_->SetBackgroundColor(Qt::white);
    // Clearing first keeps repeated DoModal calls from duplicating entries.
    sender_->clear();
    receiver_->clear();
    if (config_ != nullptr) {
        // Each entity is appended to both lists, so an entity sits at the same index in each.
        // Without a configuration both lists stay empty.
        for (const DcmEntity* entity : Telvane::SortedEntities(config_->entities)) {
            const QString text = QString::fromStdString(entity->alias);
            const QByteArray bytes = QByteArray::fromStdString(entity->alias);
            const QByteArray title = QByteArray::fromStdString(entity->aetitle);
            for (QComboBox* list : {sender_, receiver_}) {
                list->addItem(text, bytes);
                // count()-1 is the item just added, which receives the entity's AE title under
                // kAETitleRole.
                list->setItemData(list->count() - 1, title, kAETitleRole);
            }
        }
    }
    // Neither list preselects an entity, so Choice reports index -1 until the user picks one.
    sender_->setCurrentIndex(-1);
    receiver_->setCurrentIndex(-1);
    list_->Initialize(CDcmListCtrl::kGridLines | CDcmListCtrl::kFullRowSelect | CDcmListCtrl::kFlatScrollBars |
                      CDcmListCtrl::kInfoTip);
}

void CAttributeTestDlg::OnBrowse()
{
    FileChooser::Options options;
    options.filter = QStringLiteral("All files (*)");
    const QString answer = fileChooser_.OpenFile(this, options);
    // An empty answer means nothing was chosen; the path and list stay as they were.
    if (answer.isEmpty())
        return;
    const QString chosen = QFileInfo(answer).absoluteFilePath();
    // encodeName converts the absolute path to the local file-system encoding that the loader
    // opens.
    const std::string error = Telvane::LoadTestDataset(QFile::encodeName(chosen).toStdString(),
                                                       [this](DcmDataset* dataset) { list_->ShowDataset(dataset); });
    if (error.empty()) {
        path_->setText(chosen);
    } else {
        ShowError(error);
        // After a failed load the path is emptied, so a later Run does not use the rejected file.
        path_->setText(QString());
    }
}

void CAttributeTestDlg::OnRun()
{
    // The path field's text is re-encoded here; it is empty when no file has loaded successfully.
    const std::string error = Telvane::RunAttributeTest(
        config_, Choice(*sender_), Choice(*receiver_), QFile::encodeName(path_->text()).toStdString(),
        [this](DcmDataset* dataset) { list_->CompareDataset(dataset); });
    if (!error.empty())
        ShowError(error);
}

void CAttributeTestDlg::ShowError(const std::string& text)
{
    // Every error uses the same critical icon and the kTelvane caption.
    prompter_.Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(text));
}

void CAttributeTestDlg::keyPressEvent(QKeyEvent* event)
{
    RunGuarded("CAttributeTestDlg::keyPressEvent", [&] {
        // Return or Enter with no modifier accepts the dialog itself instead of going to QDialog,
        // whose handling would press a default button such as Run. All other keys get the normal
        // QDialog handling.
        if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            accept();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}
