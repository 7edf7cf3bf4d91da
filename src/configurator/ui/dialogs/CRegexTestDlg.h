#pragma once
// The regular-expression tester: an example input, an expression and a replacement format; "Test"
// (the default button, also Enter) lists the matches and shows the replaced input, worked out as
// the router does. "Close" hands the expression and the format back to the caller; Escape and the
// close box keep the caller's own texts.

#include <QDialog>
#include <QString>

class CEditEx;
class Prompter;
class QPlainTextEdit;
class QPushButton;

class CRegexTestDlg : public QDialog {
    Q_OBJECT
public:
    CRegexTestDlg(const QString& expression, const QString& format, QWidget* parent = nullptr);

    // The texts handed back: the constructor's, or the fields' contents after "Close".
    const QString& GetExpression() const { return expression_; }
    const QString& GetFormat() const { return format_; }

    void OnTest();

    // The "Test" button of a dialog field: opens the tester through prompter with the text of
    // expression and of format (none: an empty format), and when the tester hands back a changed
    // text asks whether to apply it ("The regular expression or replacement string changed. ..."
    // when a format field was given, else "The regular expression changed. ..."); Yes sets the
    // fields, No leaves them.
    static void TestFields(Prompter& prompter, QWidget* parent, CEditEx& expression, CEditEx* format);

private:
    void OnOK();

    QString expression_;
    QString format_;
    CEditEx* input_;
    CEditEx* expressionEdit_;
    CEditEx* formatEdit_;
    QPushButton* test_;
    QPlainTextEdit* matches_;
    CEditEx* replacement_;
};
