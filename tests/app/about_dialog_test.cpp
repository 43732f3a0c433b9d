// Help → About: the version, the Qt version, the settings file the program reads and the
// license; placed over the main window; Enter and Escape close it.
#include "support/app_fixture.h"
#include "support/app_test_main.h"
#include "support/dialog_placement.h"

#include "app/about_dialog.h"
#include "app/main_window.h"
#include "base/program_settings.h"
#include "base/program_version.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A label that is missing gives a text such as "(no InfoLbl)", so the comparison fails and names
// it, where a null pointer would end the whole run.
QString LabelText(const QWidget* dialog, const char* name) {
    const auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(no %1)").arg(name);
}

} // namespace

// Each test function, and each data row of one, runs between its own init and cleanup, so no
// window state passes from one to the next.
class AboutDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fx = std::make_unique<AppFixture>(AppFixture::NoPrinter);
        dlg = fx->windows->AboutDlg;
    }
    void cleanup() { fx.reset(); }

    // Help → About shows it modally over the main window's client area, telling the version,
    // the Qt it runs on, the settings file the program reads (not there in the tests) and the
    // license; the keyboard starts at Close.
    void menuShowsItOverTheMainWindow() {
        TForm1* form = fx->windows->Form1;
        bool modal = false;
        QWidget* focus = nullptr;
        const QPoint shownAt = OpenedAt(
            form, dlg, [&] { form->AboutM->trigger(); },
            [&] {
                // Read before Escape goes out, because the dialog is closed by the time the checks
                // run. The checks stay outside the lambda, since a failing QVERIFY in it would
                // leave only the lambda and not the test.
                modal = dlg->isModal();
                focus = dlg->focusWidget();
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
        QVERIFY(!dlg->isVisible());
        QVERIFY(modal);
        QCOMPARE(shownAt, PlacedOver(form, dlg));
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), QString("CloseBt"));

        QCOMPARE(dlg->windowTitle(), QString("About fptest"));
        QCOMPARE(LabelText(dlg, "TitleLbl"), "fptest " + QLatin1String(ProgramVersion()));
        const QString info = LabelText(dlg, "InfoLbl");
        // The blank after %1 ends the number, so a longer version that merely starts with the
        // running one does not match.
        QVERIFY2(info.contains(QStringLiteral("Qt %1 ").arg(qVersion())), qPrintable(info));
        QVERIFY2(info.contains("MIT License"), qPrintable(info));
        const QString settingsFile = OpenProgramSettings()->fileName();
        QVERIFY2(settingsFile.endsWith("/fptest/fptest.conf"), qPrintable(settingsFile));
        QCOMPARE(LabelText(dlg, "SettingsLbl"),
                 "Settings file:\n" + settingsFile + "\n(not there: defaults in use)");
        const auto* license = dlg->findChild<QPlainTextEdit*>("LicenseBox");
        QVERIFY(license);
        QVERIFY(license->isReadOnly());
        QVERIFY(license->toPlainText().startsWith("MIT License\n\nCopyright (c) 2026 The fptest "
                                                  "developers\n\nPermission is hereby granted, "
                                                  "free of charge, to any person obtaining a copy "
                                                  "of this software"));
    }

    // Each showing tells again whether the settings file is there.
    void settingsFileThereOrNot() {
        QTemporaryDir dir;
        const QString path = dir.filePath("fptest.conf");
        // A dialog of its own, as the path is given at construction; the fresh folder holds no
        // such file yet.
        TAboutDlg about(path);
        about.show();
        QCOMPARE(LabelText(&about, "SettingsLbl"),
                 "Settings file:\n" + path + "\n(not there: defaults in use)");
        // Hidden first, because show() on a visible window brings no new show event.
        about.hide();
        QFile file(path);
        // Opening for writing creates the file, and although it stays empty, the third line of the
        // label has to go.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        about.show();
        QCOMPARE(LabelText(&about, "SettingsLbl"), "Settings file:\n" + path);
        QCOMPARE(about.minimumSize(), about.maximumSize());
    }

    void keysClose_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter: Close, the default button") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keysClose() {
        QFETCH(int, key);
        bool shown = false;
        // exec() blocks until the dialog closes, so the key press is queued beforehand and runs
        // from its event loop. `shown` proves that the key met an open dialog; a key that closes
        // nothing would leave exec() waiting.
        QTimer::singleShot(0, dlg, [&] {
            shown = dlg->isVisible();
            QTest::keyClick(dlg, Qt::Key(key));
        });
        dlg->exec();
        QVERIFY(shown);
        QVERIFY(!dlg->isVisible());
    }

private:
    std::unique_ptr<AppFixture> fx;
    TAboutDlg* dlg = nullptr;
};

FPTEST_APP_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
