// Not a test: shows the windows in states worth looking at and saves pictures of them, so that
// their layout can be checked by eye. Usage: app_screens OUTPUT_DIR [DEVICE] (needs a display).
// With DEVICE (e.g. fpsim's link) the windows talk to it through the real serial channel;
// without, to the virtual printer in the same process.
#include "app_fixture.h"

#include "app/app_look.h"
#include "app/command_console.h"
#include "app/main_window.h"
#include "link/qt_serial_channel.h"
#include "link/status_dialog.h"
#include "sim/sim_channel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

void Save(QWidget* w, const QString& dir, const QString& name) {
    QTest::qWait(200);
    w->grab().save(QDir(dir).filePath(name + ".png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name + "_screen.png"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyAppLook(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    const QString device = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    VirtualClock virtualClock;
    SimEngine engine;
    SimChannel simChannel(engine, virtualClock);
    SteadyClock steadyClock;
    QtSerialChannel serialChannel(steadyClock);
    SerialChannel& channel = device.isEmpty() ? static_cast<SerialChannel&>(simChannel)
                                              : static_cast<SerialChannel&>(serialChannel);
    LinkClock& clock = device.isEmpty() ? static_cast<LinkClock&>(virtualClock)
                                        : static_cast<LinkClock&>(steadyClock);
    AppFixture fx(channel, clock, device);
    TForm1* form = fx.windows->Form1;
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return 1;
    form->ConnectBt->click();
    Save(form, dir, "main");

    form->ServiceM->popup(form->mapToGlobal(QPoint(60, 20)));
    Save(form->ServiceM, dir, "service_menu");
    form->ServiceM->hide();

    TCommandFrm* con = fx.windows->CommandFrm;
    con->show();
    con->CmdBox->setText("107");
    con->DataBox->setText("F");
    con->ExecuteBtClick();
    Save(con, dir, "console");

    con->CmdBox->setText("100");
    con->DataBox->setText(QString::fromUtf8("Тест\\tданни"));
    con->ExecuteBtClick();
    Save(con, dir, "console_rejected");

    fx.windows->StatusDlg->show();
    Save(fx.windows->StatusDlg, dir, "status");
    for (const QString& line : fx.hooks.errors)
        qInfo("link reported: %s", qPrintable(line));
    fx.windows->StatusDlg->hide();
    con->hide();
    return 0;
}
