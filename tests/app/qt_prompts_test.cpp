// The real prompts: message boxes and file dialogs as the user sees them.
#include "support/app_test_main.h"

#include "app/qt_prompts.h"
#include "base/operator_state.h"
#include "sales/password_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

// Runs check on the modal dialog that the next prompt opens.
template <typename Dialog> void OnNextDialog(std::function<void(Dialog*)> check) {
    // The zero timer fires once an event loop runs, and that is the loop of the prompt itself: a
    // test calls this first and the prompt after it. check is copied, since this function has
    // returned by then. It has to close the dialog, or the prompt won't return to the test.
    QTimer::singleShot(0, [check] {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        check(d);
    });
}

} // namespace

// Throws from its event handler, as a faulty handler would.
class ThrowingObject : public QObject {
public:
    // Overrides event itself, so an event of whatever type makes it throw.
    bool event(QEvent*) override { throw std::runtime_error("Handler failed"); }
};

class QtPromptsTest : public QObject {
    Q_OBJECT
private slots:
    // An exception escaping a handler is shown, and the program goes on.
    void escapedExceptionIsShown() {
        QString title, text;
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ThrowingObject target;
        QEvent event(QEvent::User);
        // sendEvent calls the handler directly, so the exception is caught and its box shown and
        // closed before this line is done; the two strings are set by then.
        QCoreApplication::sendEvent(&target, &event);
        QCOMPARE(title, QString("fptest"));
        QCOMPARE(text, QString("Handler failed"));
    }

    void errorHasOneOkButton() {
        QString title, text;
        QList<QAbstractButton*> buttons;
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons();
            box->button(QMessageBox::Ok)->click();
        });
        QtPrompts().Error("Serial port not open");
        QCOMPARE(title, QString("Error"));
        QCOMPARE(text, QString("Serial port not open"));
        // Counts the pointers without following them: the box and its buttons belong to a prompt
        // that has ended.
        QCOMPARE(buttons.size(), 1);
    }

    // The second part of a message stands under it, as plain text.
    void errorWithDetail() {
        QString text, detail;
        int buttons = 0;
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            detail = box->informativeText();
            buttons = int(box->buttons().size());
            // Qt gives the label of the informative text this name. As rich text it would take the
            // angle brackets in the path for tags.
            auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            QVERIFY(label && label->textFormat() == Qt::PlainText);
            box->button(QMessageBox::Ok)->click();
        });
        QtPrompts().ErrorWithDetail("Can't open serial port", "/dev/<b>x</b>: Permission denied");
        QCOMPARE(text, QString("Can't open serial port"));
        QCOMPARE(detail, QString("/dev/<b>x</b>: Permission denied"));
        QCOMPARE(buttons, 1);
    }

    void yesNoQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void yesNoQuestion() {
        QFETCH(bool, yes);
        // Starts from a value that the test doesn't expect, so NoIcon has to come from the box.
        QMessageBox::Icon icon = QMessageBox::Critical;
        QString title;
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            icon = box->icon();
            title = box->windowTitle();
            QCOMPARE(box->buttons().size(), 2);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QCOMPARE(QtPrompts().AskYesNo("Warning", "File exists. Overwrite?"), yes);
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(title, QString("Warning"));
    }

    void saveDialogAddsDefaultSuffixAndAsksNothing() {
        QTemporaryDir dir;
        QFile existing(dir.filePath("old.ART"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        const FileDialogRequest dialog{"SaveFileDlg", "Save", "Articled data (*.art)", "ART",
                                       dir.path()};
        QString name;
        QStringList filters;
        QString filter;
        OnNextDialog<QFileDialog>([&](QFileDialog* d) {
            name = d->objectName();
            filters = d->nameFilters();
            filter = d->selectedNameFilter();
            QCOMPARE(d->directory().absolutePath(), QDir(dir.path()).absolutePath());
            d->selectFile("new");
            // QFileDialog makes accept protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog*>(d)->accept();
        });
        QtPrompts prompts;
        // The name was given without a suffix, so "new" has to come back as "new.ART".
        QCOMPARE(prompts.SaveFileName(dialog), dir.filePath("new.ART"));
        QCOMPARE(name, QString("SaveFileDlg"));
        QCOMPARE(filters, QStringList({"Articled data (*.art)"}));
        QCOMPARE(filter, QString("Articled data (*.art)"));

        // An existing file is returned without a question: the caller asks.
        OnNextDialog<QFileDialog>([&](QFileDialog* d) {
            // If the dialog asked about overwriting, accept would wait for an answer that nobody
            // gives.
            d->selectFile("old.ART");
            static_cast<QDialog*>(d)->accept();
        });
        QCOMPARE(prompts.SaveFileName(dialog), dir.filePath("old.ART"));
    }

    // The filter "(*.art)" lists article files whatever the case of their names.
    void openDialogListsArticleFilesInAnyCase() {
        QTemporaryDir dir;
        // Three spellings of the suffix that must be listed, and one other file that must not.
        for (const char* file : {"UPPER.ART", "lower.art", "Mixed.Art", "other.txt"}) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const FileDialogRequest dialog{"OpenFileDlg", "Open", "Articles data (*.art)", "ART",
                                       dir.path()};
        QString name;
        QStringList listed;
        OnNextDialog<QFileDialog>([&](QFileDialog* d) {
            name = d->objectName();
            // listView is a name inside Qt's own file dialog, so this test needs that dialog and
            // not the one of the platform.
            auto* view = d->findChild<QListView*>("listView");
            QVERIFY(view);
            // The file model reads the folder in the background, so the rows are waited for. They
            // are counted under the root index, which is the folder shown.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
            for (int row = 0; row < 3; ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            d->reject();
        });
        QCOMPARE(QtPrompts().OpenFileName(dialog), QString());
        QCOMPARE(name, QString("OpenFileDlg"));
        // The sort compares character codes, so capitals come before small letters: Mixed, UPPER,
        // lower.
        listed.sort();
        QCOMPARE(listed, QStringList({"Mixed.Art", "UPPER.ART", "lower.art"}));
    }

    void openDialogTakesMissingNameAndCancel() {
        QTemporaryDir dir;
        const FileDialogRequest dialog{"OpenFileDlg", "Open", "Articles data (*.art)", "ART",
                                       dir.path()};
        OnNextDialog<QFileDialog>([&](QFileDialog* d) {
            // The name of a file that doesn't exist is accepted and gets the suffix like a saved
            // one, so the prompt doesn't vouch for the file being there.
            d->selectFile("missing");
            static_cast<QDialog*>(d)->accept();
        });
        QtPrompts prompts;
        QCOMPARE(prompts.OpenFileName(dialog), dir.filePath("missing.ART"));
        OnNextDialog<QFileDialog>([&](QFileDialog* d) { d->reject(); });
        QCOMPARE(prompts.OpenFileName(dialog), QString());
    }

    // The password prompt is the program's own dialog (made for the question until one is set):
    // typed text in, or nothing when declined.
    void passwordPrompt_data() {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("program's prompt, OK") << true << true;
        QTest::newRow("program's prompt, closed") << true << false;
        QTest::newRow("own prompt, OK") << false << true;
    }
    void passwordPrompt() {
        QFETCH(bool, attached);
        QFETCH(bool, confirm);
        OperatorState state("4927");
        TPwdDialog program(state);
        QtPrompts prompts;
        // Without this call the prompt makes a dialog of its own. shown tells the two cases apart.
        if (attached)
            prompts.SetPasswordDialog(&program);
        TPwdDialog* shown = nullptr;
        OnNextDialog<TPwdDialog>([&](TPwdDialog* d) {
            shown = d;
            d->PwdBox->setText("1111");
            if (confirm)
                d->OkBt->click();
            else
                d->close();
        });
        QCOMPARE(prompts.PasswordPrompt(state), confirm);
        QVERIFY(shown);
        // Compares addresses without following them: the prompt's own dialog may be gone by now.
        QCOMPARE(shown == &program, attached);
        // 1111 is typed in every row, but a closed dialog leaves the entered password empty.
        QCOMPARE(state.EnteredPassword, confirm ? QByteArray("1111") : QByteArray());
        QCOMPARE(state.DialogAccepted, confirm);
    }
};

FPTEST_APP_MAIN(QtPromptsTest)
#include "qt_prompts_test.moc"
