/*
 * A regular-expression tester: OnTest clears both result views, passes the example input,
 * expression and format as UTF-8 to Telvane::RunRegexTest, and shows the returned match lines and
 * replaced text. expression_ and format_ hold the caller's texts, and only the Close button (OnOK)
 * overwrites them with the fields' contents. The static TestFields relies on this: it compares
 * what it passed in with what comes back, and writes the caller's fields only after
 * Telvane::TesterApplyQuestion produced a question and the user confirmed it.
 */
#include "configurator/ui/dialogs/CRegexTestDlg.h"

#include <limits>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/Prompter.h"
#include "configurator/core/dialogs/RegexTestDlgLogic.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

CRegexTestDlg::CRegexTestDlg(const QString& expression, const QString& format, QWidget* parent)
    : QDialog(parent), expression_(expression), format_(format)
{
    setWindowTitle(QStringLiteral("Regular expression tester"));
    auto* layout = new QVBoxLayout(this);

    auto* data = new QGroupBox(QStringLiteral("Test data"), this);
    auto* grid = new QGridLayout(data);
    input_ = NamedEdit(ControlNames::RegexTest::kInput, data);
    // Example input is capped at Telvane::kRegexTestInputLimit characters; the replacement line
    // below is uncapped instead.
    input_->setMaxLength(Telvane::kRegexTestInputLimit);
    expressionEdit_ = NamedEdit(ControlNames::RegexTest::kExpression, data);
    formatEdit_ = NamedEdit(ControlNames::RegexTest::kFormat, data);
    grid->addWidget(new QLabel(QStringLiteral("Example input"), data), 0, 0);
    grid->addWidget(input_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Regular expression"), data), 1, 0);
    grid->addWidget(expressionEdit_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Format string"), data), 2, 0);
    grid->addWidget(formatEdit_, 2, 1);
    test_ = new QPushButton(QStringLiteral("Test"), data);
    SetControlName(*test_, ControlNames::RegexTest::kTest);
    // As the default button, Enter in any of the three fields runs OnTest rather than closing the
    // dialog.
    test_->setDefault(true);
    grid->addWidget(test_, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(data);

    auto* result = new QGroupBox(QStringLiteral("Result (matches)"), this);
    auto* resultLayout = new QVBoxLayout(result);
    matches_ = new QPlainTextEdit(result);
    SetControlName(*matches_, ControlNames::RegexTest::kMatches);
    matches_->setReadOnly(true);
    matches_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both read-only result views are given an explicit white base, this one through its palette
    // and the replacement line through SetBackgroundColor.
    QPalette palette = matches_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    matches_->setPalette(palette);
    resultLayout->addWidget(matches_);
    layout->addWidget(result, 1);

    auto* replaced = new QGroupBox(QStringLiteral("Replacement"), this);
    auto* replacedLayout = new QVBoxLayout(replaced);
    replacement_ = NamedEdit(ControlNames::RegexTest::kReplacement, replaced);
    replacement_->setReadOnly(true);
    replacement_->setMaxLength(std::numeric_limits<int>::max()); // a format may lengthen the input
    replacement_->SetBackgroundColor(Qt::white);
    replacedLayout->addWidget(replacement_);
    layout->addWidget(replaced);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlName(*close, ControlNames::RegexTest::kClose);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Only a non-empty expression is written into the field; the format is copied as given, so an
    // empty one leaves the field empty.
    if (!expression_.isEmpty())
        expressionEdit_->setText(expression_);
    formatEdit_->setText(format_);
    resize(520, 380);

    connect(test_, &QPushButton::clicked, this, GuardedSlot("CRegexTestDlg::OnTest", [this] { OnTest(); }));
    // Close is the only path to OnOK; Escape and the close box reach QDialog::reject, which leaves
    // expression_ and format_ at the constructor's values.
    connect(close, &QPushButton::clicked, this, GuardedSlot("CRegexTestDlg::OnOK", [this] { OnOK(); }));
}

void CRegexTestDlg::OnTest()
{
    // Cleared before the run, so a test that yields no lines or no replacement shows empty views
    // rather than the previous test's output.
    matches_->clear();
    replacement_->setText(QString());
    // toStdString yields UTF-8 bytes, and the result's lines and replacement come back as byte
    // strings that are decoded again below.
    const Telvane::RegexTestResult result = Telvane::RunRegexTest(
        input_->text().toStdString(), expressionEdit_->text().toStdString(), formatEdit_->text().toStdString());
    QString lines;
    // Lines are joined with a newline between them and none after the last, so {"ab", "cd"}
    // becomes "ab\ncd".
    for (const auto& line : result.lines) {
        if (!lines.isEmpty())
            lines += QLatin1Char('\n');
        // Tolerant decoding: a match may end inside a multi-byte character.
        lines += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    matches_->setPlainText(lines);
    // Moving the cursor to the end scrolls the view so that the last match is visible.
    matches_->moveCursor(QTextCursor::End);
    matches_->ensureCursorVisible();
    replacement_->setText(
        QString::fromUtf8(result.replacement.data(), static_cast<qsizetype>(result.replacement.size())));
}

void CRegexTestDlg::OnOK()
{
    // The only place the handed-back texts change; GetExpression and GetFormat return these values
    // after the dialog closes.
    expression_ = expressionEdit_->text();
    format_ = formatEdit_->text();
    accept();
}

void CRegexTestDlg::TestFields(Prompter& prompter, QWidget* parent, CEditEx& expression, CEditEx* format)
{
    // Captured before the tester runs, so they can be compared with the texts it hands back.
    const QString passedExpression = expression.text();
    // Without a format field an empty format is passed in and the format is never written back.
    const QString passedFormat = format ? format->text() : QString();
    CRegexTestDlg tester(passedExpression, passedFormat, parent);
    // Exec's result is not examined: after Escape or the close box the getters still return the
    // passed texts.
    prompter.Exec(tester);
    const std::string question =
        Telvane::TesterApplyQuestion(format != nullptr, passedExpression.toStdString(), passedFormat.toStdString(),
                                     tester.GetExpression().toStdString(), tester.GetFormat().toStdString());
    // An empty question means there is nothing to apply; otherwise the fields change only when the
    // user confirms.
    if (question.empty() || !CheckPrompter(prompter, parent).Confirm(question))
        return;
    expression.setText(tester.GetExpression());
    if (format)
        format->setText(tester.GetFormat());
}
