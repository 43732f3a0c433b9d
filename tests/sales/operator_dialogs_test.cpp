// The operator dialog and the password prompt: reset on every showing, OK confirms, the close
// box and Escape decline, passwords are masked.
#include "base/operator_state.h"
#include "sales/operator_dialog.h"
#include "sales/password_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the dialog once it is shown modally.
void WhenShown(QDialog* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act] {
        const bool modal = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        if (modal)
            act();
        // A check that failed inside must not leave the test waiting on the dialog.
        if (!modal || QTest::currentTestFailed())
            dialog->reject();
        QVERIFY(modal);
    });
}

enum class Decline { CloseBox, Escape };

// Types a text the way a keyboard does, one character a key press.
void Type(QWidget* box, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

} // namespace

Q_DECLARE_METATYPE(Decline)

class OperatorDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state = std::make_unique<OperatorState>("4927");
        operatorDlg = std::make_unique<TOperatorDlg>(*state);
        pwdDialog = std::make_unique<TPwdDialog>(*state);
    }
    void cleanup() {
        pwdDialog.reset();
        operatorDlg.reset();
        state.reset();
    }

    void operatorDialogControls() {
        QCOMPARE(operatorDlg->windowTitle(), QString("Select operator"));
        QStringList items;
        for (int i = 0; i < operatorDlg->OperNmb->count(); ++i)
            items << operatorDlg->OperNmb->itemText(i);
        QCOMPARE(items, QStringList({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
                                     "11", "12", "13"}));
        QVERIFY(!operatorDlg->OperNmb->isEditable());
        QCOMPARE(operatorDlg->OkBt->text(), QString("OK"));
        QVERIFY(operatorDlg->OkBt->isDefault());
        QCOMPARE(pwdDialog->windowTitle(), QString("Password"));
        QVERIFY(pwdDialog->OkBt->isDefault());
    }

    // "*" for each character, no comma or control character (it would change the command's
    // fields), and a length
    // that keeps the opening text within one request.
    void passwordBoxes_data() {
        QTest::addColumn<int>("dialog");
        QTest::newRow("OperP") << 0;
        QTest::newRow("PwdBox") << 1;
    }
    void passwordBoxes() {
        QFETCH(int, dialog);
        QLineEdit* box = dialog == 0 ? operatorDlg->OperP : pwdDialog->PwdBox;
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                 int('*'));
        QCOMPARE(box->maxLength(), 210);
        box->show();
        QTest::keyClicks(box, "49,27");
        QCOMPARE(box->text(), QString("4927"));
        // Nor, typed or pasted, a control character or one without a Windows-1251 form;
        // Cyrillic is taken.
        box->clear();
        for (const QChar c : QString::fromUtf8("49中27Ж")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
        QCOMPARE(box->text(), QString::fromUtf8("4927Ж"));
        box->insert(QStringLiteral("1\t2"));
        box->insert(QStringLiteral("3\x01"));
        QCOMPARE(box->text(), QString::fromUtf8("4927Ж"));
    }

    // Operator 07 with no password: the opening text gets an empty password field.
    void selectOperatorWithEmptyPassword() {
        state->EnteredPassword = "5555";
        WhenShown(operatorDlg.get(), [this] {
            QCOMPARE(operatorDlg->OperNmb->currentText(), QString("01"));
            QVERIFY(operatorDlg->OperP->text().isEmpty());
            QVERIFY(!state->DialogAccepted);
            // The show leaves the entered password alone.
            QCOMPARE(state->EnteredPassword, QByteArray("5555"));
            operatorDlg->OperNmb->setCurrentIndex(6);
            operatorDlg->OkBt->click();
        });
        QVERIFY(operatorDlg->SelectOperator());
        QCOMPARE(state->OperatorNumber, 7);
        QCOMPARE(state->OperatorPassword, QByteArray());
        QCOMPARE(state->EnteredPassword, QByteArray());
        QVERIFY(state->DialogAccepted);
    }

    // Enter presses OK; a Cyrillic password is kept in Windows-1251.
    void selectOperatorWithEnter() {
        WhenShown(operatorDlg.get(), [this] {
            operatorDlg->OperNmb->setCurrentIndex(12);
            Type(operatorDlg->OperP, QString::fromUtf8("Пароль1"));
            QTest::keyClick(operatorDlg->OperP, Qt::Key_Return);
        });
        QVERIFY(operatorDlg->SelectOperator());
        QCOMPARE(state->OperatorNumber, 13);
        QCOMPARE(state->OperatorPassword, QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC"
                                                     "1"));
        QCOMPARE(state->EnteredPassword, state->OperatorPassword);
    }

    // Each showing starts afresh, whatever the last one left.
    void operatorDialogResetsOnEveryShowing() {
        WhenShown(operatorDlg.get(), [this] {
            operatorDlg->OperNmb->setCurrentIndex(4);
            QTest::keyClicks(operatorDlg->OperP, "1234");
            operatorDlg->OkBt->click();
        });
        QVERIFY(operatorDlg->SelectOperator());
        QString shownItem, shownPassword;
        WhenShown(operatorDlg.get(), [&] {
            shownItem = operatorDlg->OperNmb->currentText();
            shownPassword = operatorDlg->OperP->text();
            operatorDlg->close();
        });
        QVERIFY(!operatorDlg->SelectOperator());
        QCOMPARE(shownItem, QString("01"));
        QCOMPARE(shownPassword, QString());
        QCOMPARE(state->OperatorNumber, 5);
        QCOMPARE(state->OperatorPassword, QByteArray("1234"));
    }

    void declines_data() {
        QTest::addColumn<Decline>("how");
        QTest::newRow("close box") << Decline::CloseBox;
        QTest::newRow("Escape") << Decline::Escape;
    }

    // Declined: number and passwords stay as they were, even with a password typed.
    void declines() {
        QFETCH(Decline, how);
        WhenShown(operatorDlg.get(), [this, how] {
            operatorDlg->OperNmb->setCurrentIndex(2);
            QTest::keyClicks(operatorDlg->OperP, "777");
            if (how == Decline::CloseBox)
                operatorDlg->close();
            else
                QTest::keyClick(operatorDlg->OperP, Qt::Key_Escape);
        });
        QVERIFY(!operatorDlg->SelectOperator());
        QVERIFY(!operatorDlg->isVisible());
        QCOMPARE(state->OperatorNumber, 1);
        QCOMPARE(state->OperatorPassword, QByteArray("4927"));
        QCOMPARE(state->EnteredPassword, QByteArray("4927"));
        QVERIFY(!state->DialogAccepted);
    }

    void passwordPromptConfirmed() {
        WhenShown(pwdDialog.get(), [this] {
            QVERIFY(state->EnteredPassword.isEmpty());
            QVERIFY(pwdDialog->PwdBox->text().isEmpty());
            QCOMPARE(pwdDialog->focusWidget(), pwdDialog->PwdBox);
            QTest::keyClicks(pwdDialog->PwdBox, "1111");
            QTest::keyClick(pwdDialog->PwdBox, Qt::Key_Return);
        });
        QVERIFY(pwdDialog->Execute(*state));
        QCOMPARE(state->EnteredPassword, QByteArray("1111"));
        // The operator's own password is not the prompt's business.
        QCOMPARE(state->OperatorPassword, QByteArray("4927"));

        // The next transfer asks again, from an empty box.
        QString shown = "unset";
        WhenShown(pwdDialog.get(), [&] {
            shown = pwdDialog->PwdBox->text();
            pwdDialog->OkBt->click();
        });
        QVERIFY(pwdDialog->Execute(*state));
        QCOMPARE(shown, QString());
        QCOMPARE(state->EnteredPassword, QByteArray());
    }

    // Declined: nothing entered, the caller gives up.
    void passwordPromptDeclined() {
        QFETCH(Decline, how);
        WhenShown(pwdDialog.get(), [this, how] {
            QTest::keyClicks(pwdDialog->PwdBox, "1111");
            if (how == Decline::CloseBox)
                pwdDialog->close();
            else
                QTest::keyClick(pwdDialog->PwdBox, Qt::Key_Escape);
        });
        QVERIFY(!pwdDialog->Execute(*state));
        QVERIFY(state->EnteredPassword.isEmpty());
        QVERIFY(!state->DialogAccepted);
    }
    void passwordPromptDeclined_data() { declines_data(); }

    void passwordPromptCentredOnTheScreen() {
        QWidget owner;
        owner.setGeometry(10, 10, 200, 100);
        owner.show();
        TPwdDialog dialog(*state, &owner);
        QPoint centre;
        WhenShown(&dialog, [&] {
            centre = dialog.geometry().center();
            dialog.close();
        });
        dialog.Execute(*state);
        const QPoint screen = dialog.screen()->availableGeometry().center();
        QVERIFY2((centre - screen).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
    }

private:
    std::unique_ptr<OperatorState> state;
    std::unique_ptr<TOperatorDlg> operatorDlg;
    std::unique_ptr<TPwdDialog> pwdDialog;
};

QTEST_MAIN(OperatorDialogsTest)
#include "operator_dialogs_test.moc"
