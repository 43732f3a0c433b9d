// Not a test: shows the windows in states worth looking at and saves pictures of them, so that
// their layout can be checked by eye. Usage: app_screens OUTPUT_DIR [DEVICE] (needs a display).
// With DEVICE (e.g. fpsim's link) the windows talk to it through the real serial channel;
// without, to the virtual printer in the same process.
#include "support/app_fixture.h"

#include "app/about_dialog.h"
#include "app/app_look.h"
#include "app/command_console.h"
#include "app/main_window.h"
#include "app/qt_prompts.h"
#include "articles/article_file_handlers.h"
#include "base/text_codec.h"
#include "link/port_inventory.h"
#include "link/ports_dialog.h"
#include "link/qt_serial_channel.h"
#include "link/status_dialog.h"
#include "link/traffic_form.h"
#include "sales/operator_dialog.h"
#include "sales/password_dialog.h"
#include "sales/sales_panel.h"
#include "service/fill_dialog.h"
#include "service/logo_dialog.h"
#include "service/mem_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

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

    SteadyClock steadyClock;
    QtSerialChannel serialChannel(steadyClock);
    const std::unique_ptr<AppFixture> made =
        device.isEmpty() ? std::make_unique<AppFixture>()
                         : std::make_unique<AppFixture>(serialChannel, steadyClock, device);
    AppFixture& fx = *made;
    TForm1* form = fx.windows->Form1;
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return 1;
    form->ConnectBt->click();
    Save(form, dir, "main");

    // An article file with Cyrillic names, loaded through the real open dialog.
    QTemporaryDir files;
    const QString here = QDir::currentPath();
    QDir::setCurrent(files.path());
    {
        QFile art("articles.art");
        art.open(QIODevice::WriteOnly);
        art.write(ToCp1251(QString::fromUtf8("00012,1,1.25,1,Хлеб ржаной\r\n"
                                             "00345,2,131072.01,3,Молоко 3,2%, 1 л\r\n"
                                             "00346,5,9999999.99,5,Сирене краве, 400 г\r\n"
                                             "123456,99,0.5,2,Вода минерална\r\n")));
        QFile("OTHER.ART").open(QIODevice::WriteOnly);
        QFile("notes.txt").open(QIODevice::WriteOnly);
    }
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        qInfo("file dialog: %s", qPrintable(dialog->objectName()));
        Save(dialog, dir, "open_dialog");
        // As typed: the name box has the focus, so selectFile() would not fill it.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("articles.art");
        static_cast<QDialog*>(dialog)->accept();
    });
    QtPrompts realPrompts;
    ArticleFileHandlers(fx.table, realPrompts, fx.run).LoadMClick();
    QDir::setCurrent(here);
    fx.table.SetCurrentRow(2);
    Save(form, dir, "main_rows");
    QHeaderView* header = form->ArtTable->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        qInfo("column %d: %d px", c, header->sectionSize(c));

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

    // The traffic window, open from here on: it shows the receipt's commands below.
    form->TrafficM->trigger();
    fx.windows->Traffic->move(0, 0);
    // A line at 19200 bit/s, so that the frames take time, and one garbled answer.
    fx.engine.SetBaud(19200);
    fx.engine.SetLatencyMs(3);
    fx.engine.AddFault(SimFaultKind::BadBcc, 1);

    // Selling: operator 2 chosen in its dialog, two articles sold by double click, the amount
    // due taken by a double click on Sum, then paid with change.
    TOperatorDlg* operatorDlg = fx.windows->OperatorDlg;
    QTimer::singleShot(300, operatorDlg, [&] {
        operatorDlg->OperNmb->setCurrentIndex(1);
        QTest::keyClicks(operatorDlg->OperP, "4927");
        Save(operatorDlg, dir, "operator_dialog");
        operatorDlg->OkBt->click();
    });
    form->OperatorM->trigger();
    qInfo("operator %d", fx.operators.OperatorNumber);

    QtPrompts passwordPrompts;
    passwordPrompts.SetPasswordDialog(fx.windows->PwdDialog);
    QTimer::singleShot(300, fx.windows->PwdDialog, [&] {
        QTest::keyClicks(fx.windows->PwdDialog->PwdBox, "1234");
        Save(fx.windows->PwdDialog, dir, "password_dialog");
        fx.windows->PwdDialog->close();
    });
    passwordPrompts.PasswordPrompt(fx.operators);

    fx.table.Clear();
    fx.table.Grow(1, {"12", "\xC3", "3", "12.50", "0.000", "Coffee"});
    fx.table.Grow(2, {"2", "\xC1", "1", "2.35", "0.000", "Milk, 1 l"});
    fx.table.Grow(3, {"345", "\xC4", "5", "7.00", "0.000", ToCp1251(QString::fromUtf8("Газета"))});
    QCoreApplication::processEvents();
    SalesPanel* sales = form->Panel2;
    for (int row : {0, 1}) {
        const QRect cell = form->ArtTable->visualRect(form->ArtTable->model()->index(row, 5));
        QTest::mouseClick(form->ArtTable->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(form->ArtTable->viewport(), Qt::LeftButton, {}, cell.center());
    }
    sales->QuantityFld->setText("2");
    QTest::mouseDClick(sales->SumFld, Qt::LeftButton);
    Save(form, dir, "sales_before_payment");
    qInfo("before payment: total %s, sum %s", qPrintable(sales->TotalFld->text()),
          qPrintable(sales->SumFld->text()));
    // The payment's answer comes twice: the command after it passes the copy over.
    fx.engine.AddFault(SimFaultKind::Duplicate, 1);
    sales->SumFld->setText("20");
    sales->PayBt->click();
    Save(form, dir, "sales_after_payment");
    qInfo("after payment: total %s, resto %s", qPrintable(sales->TotalFld->text()),
          qPrintable(sales->RestoFld->text()));

    // The receipt's frames, the opening request selected (its password masked in both views).
    {
        TTrafficForm* traffic = fx.windows->Traffic;
        traffic->Poll();
        QAbstractItemModel* frames = traffic->FrameList->model();
        for (int row = 0; row < frames->rowCount(); ++row) {
            const QModelIndex at = frames->index(row, TrafficModel::CommandCol);
            if (at.data().toString().startsWith(QLatin1String("48 "))) {
                traffic->FrameList->setCurrentIndex(at);
                traffic->FrameList->scrollToTop();
                break;
            }
        }
        traffic->raise();
        Save(traffic, dir, "traffic");
        // The copy of the doubled answer passed over, and the answer after it selected.
        for (int row = 0; row + 1 < frames->rowCount(); ++row) {
            if (frames->index(row, TrafficModel::OutcomeCol)
                    .data()
                    .toString()
                    .contains(QLatin1String("passed over"))) {
                const QModelIndex next = frames->index(row + 1, TrafficModel::TimeCol);
                traffic->FrameList->setCurrentIndex(next);
                traffic->FrameList->scrollTo(next, QAbstractItemView::PositionAtCenter);
                break;
            }
        }
        Save(traffic, dir, "traffic_stale");
        for (const QString& line : traffic->ShownLines())
            qInfo("traffic: %s", qPrintable(line));
        traffic->hide();
        fx.engine.SetBaud(0);
        fx.engine.SetLatencyMs(0);
    }

    // The fill dialog in both modes, caught while its count runs; the closures are cancelled
    // there (the cycle under way still ends and counts).
    auto* fill = fx.windows->FillFM;
    const struct {
        const char* caption;
        const char* count;
        const char* catchAt;
        const char* name;
        bool cancel;
    } fills[] = {{"Make Resets", "5", "Done: 3", "fill_resets", false},
                 {"Make Closures", "4", "Done: 2", "fill_closures", true}};
    for (const auto& f : fills) {
        fill->setWindowTitle(f.caption);
        fill->show();
        fill->CntBox->setText(f.count);
        bool caught = false;
        fx.hooks.onProcessEvents = [&] {
            if (!caught && fill->DoneLb->text() == QLatin1String(f.catchAt)) {
                caught = true;
                Save(fill, dir, QString(f.name) + "_running");
                if (f.cancel)
                    fill->CancelBt->click();
            }
        };
        fill->GoBtClick();
        fx.hooks.onProcessEvents = nullptr;
        qInfo("%s, count %s: %s", f.caption, f.count, qPrintable(fill->DoneLb->text()));
        Save(fill, dir, QString(f.name) + "_done");
        fill->hide();
    }

    // The memory dump window during and after a fiscal memory read, and its save dialog. The
    // window's events run while the link waits, as in the program.
    fx.hooks.onProcessEvents = [] { QCoreApplication::processEvents(); };
    TMemForm memForm(fx.link, fx.run, realPrompts, form);
    memForm.Prepare(DumpSource::FiscalMemory);
    memForm.show();
    bool grabbed = false;
    const auto previous = fx.hooks.onProcessEvents;
    fx.hooks.onProcessEvents = [&] {
        previous();
        if (!grabbed && device.isEmpty() && !fx.simChannel.Requests().isEmpty() &&
            fx.simChannel.Requests().last().data == "1F400,64") {
            grabbed = true;
            Save(&memForm, dir, "mem_form_reading");
        }
    };
    memForm.ReadBtClick();
    fx.hooks.onProcessEvents = previous;
    Save(&memForm, dir, "mem_form_done");
    memForm.FlashData->moveCursor(QTextCursor::Start);
    Save(&memForm, dir, "mem_form_top");
    QDir::setCurrent(files.path());
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        qInfo("save dialog: %s", qPrintable(dialog->objectName()));
        Save(dialog, dir, "mem_form_save_dialog");
        static_cast<QDialog*>(dialog)->reject();
    });
    memForm.SaveBtClick();
    memForm.hide();

    // The logo dialog, and its picture dialog with the preview of a picture and its dots.
    {
        QImage picture(240, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setPen(QPen(Qt::black, 3));
        p.drawRect(4, 4, 231, 51);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(200, 40, 40));
        p.drawText(QRect(0, 0, 240, 60), Qt::AlignCenter, QStringLiteral("FP TEST"));
        p.end();
        picture.save("shop_logo.bmp", "BMP");
    }
    TLogoDlg logoDlg(fx.link, fx.run, realPrompts, form);
    logoDlg.PwdBox->setText("4927");
    logoDlg.show();
    Save(&logoDlg, dir, "logo_dialog");
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        qInfo("picture dialog: %s", qPrintable(dialog->objectName()));
        // As clicked: the picture becomes the current item of the list, once it is listed.
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* view = dialog->findChild<QAbstractItemView*>("treeView");
        const QString picturePath = QDir::current().absoluteFilePath("shop_logo.bmp");
        if (!QTest::qWaitFor([&] { return model && model->index(picturePath).isValid(); }, 5000))
            qWarning("the picture is not listed");
        if (view && model)
            view->setCurrentIndex(model->index(picturePath));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("shop_logo.bmp");
        Save(dialog, dir, "logo_picture_dialog");
        static_cast<QDialog*>(dialog)->accept();
    });
    logoDlg.LoadBtClick();
    qInfo("logo row 95 held: %s", fx.engine.LogoRow(95).toHex().constData());
    logoDlg.show();
    Save(&logoDlg, dir, "logo_dialog_after");
    QDir::setCurrent(here);
    for (const QString& line : fx.hooks.errors)
        qInfo("link reported: %s", qPrintable(line));

    // Read from Printer and Send to Printer over many articles, caught in the middle (ArtCnt
    // counting, Cancel offered) and after.
    if (device.isEmpty()) {
        fx.engine.ClearArticles();
        for (int plu = 1; plu <= 400; ++plu)
            fx.engine.AddArticle({plu, quint8(0xC0 + plu % 5), plu % 12 + 1, plu * 37 % 5000, 0,
                                  ToCp1251(QString::fromUtf8("Артикул %1, 500 г").arg(plu))});
        // The exchanges take a little real time, as on a line, so that ArtCnt moves on.
        std::function<bool()> midway = [&] { return fx.table.RowCount() > 150; };
        QString name = "read_running";
        fx.hooks.onProcessEvents = [&] {
            QThread::usleep(50);
            QCoreApplication::processEvents();
            if (midway && midway() && form->CancelBt->isEnabled()) {
                midway = nullptr;
                Save(form, dir, name);
            }
        };
        form->ReadfromPrinter1->trigger();
        Save(form, dir, "read_done");
        const qsizetype before = fx.simChannel.Requests().size();
        midway = [&] { return fx.simChannel.Requests().size() - before > 200; };
        name = "send_running";
        fx.prompts.passwords << "4927";
        form->StoreM->trigger();
        Save(form, dir, "send_done");
        fx.hooks.onProcessEvents = nullptr;
    }
    // A port that cannot be opened: the message with the device and the system's reason.
    QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, dir, "open_error");
            box->close();
        }
    });
    realPrompts.ErrorWithDetail(
        QStringLiteral("Can't open serial port"),
        QStringLiteral("/dev/ttyUSB0: Permission denied: this user may not open it; to use "
                       "serial ports a user joins the dialout group (sudo usermod -aG dialout "
                       "$USER) and logs in again"));

    // The Ports dialog over a fixed list of ports that are not there, after a search.
    {
        const FixedPortInventory ports(
            {{"/dev/ttyUSB0", "/dev/serial/by-id/usb-Prolific_USB-Serial_Controller-if00-port0",
              "USB-Serial Controller", "Prolific Technology Inc.", "A907Q1", 0x067b, 0x2303},
             {"/dev/ttyS0", {}, "ttyS0", {}, {}, 0, 0}});
        TPortsDlg dialog(ports, realPrompts, files.filePath("fptest.conf"), form);
        QStringList devices = fx.link.PortDevices();
        devices[0] = ports.Ports()[0].StableName();
        dialog.Prepare(devices, 0, false);
        dialog.show();
        dialog.findChild<QPushButton*>("FindBt")->click();
        Save(&dialog, dir, "ports");
        dialog.close();
    }

    // Help → About over the main window.
    QTimer::singleShot(300, [&] {
        Save(fx.windows->AboutDlg, dir, "about");
        fx.windows->AboutDlg->close();
    });
    form->AboutM->trigger();
    return 0;
}
