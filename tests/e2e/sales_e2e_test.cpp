// End to end: receipts rung up through the selling handlers on fpsim over a pseudo-terminal,
// and the totals fpsim booked for them read back from its fiscal memory.

#include "articles/art_grid.h"
#include "articles/art_table_model.h"
#include "base/operator_state.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "sales/sales_panel.h"
#include "support/device_link.h"
#include "support/fpsim_process.h"
#include "support/scripted_prompts.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cmath>

namespace {

// A big-endian number of `bytes` bytes at `at`.
qint64 BigEndian(const QByteArray& record, int at, int bytes) {
    qint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value * 256 + quint8(record[at + i]);
    return value;
}

// The amount a label shows, in hundredths.
qint64 Shown(const QLabel* label) {
    return qint64(std::llround(ReadDecimal(label->text().toLatin1()) * 100));
}

} // namespace

class SalesE2eTest : public QObject {
    Q_OBJECT
private slots:
    void stornoAndNormalReceiptBookWhatTheTotalShowed();
};

void SalesE2eTest::stornoAndNormalReceiptBookWhatTheTotalShowed() {
    Fpsim sim;
    QVERIFY(sim.Device().startsWith(QStringLiteral("/dev/")));
    DeviceLink line(sim.Device());
    QVERIFY(line.Open());
    PrinterLink& link = line.link;

    // The table as "Read from Printer" would fill it from fpsim's sample articles.
    ArtTableModel table;
    table.Grow(1, {"12", "\xC3", "3", "12.50", "0.000", "Coffee"});
    table.Grow(2, {"1", "\xC0", "1", "1.50", "0.000", "Bread"});
    table.Grow(3, {"2", "\xC1", "1", "2.35", "0.000", "Milk, 1 l"});
    table.Grow(4, {"3", "\xC2", "2", "0.99", "0.000", "Juice"});
    RunControl run;
    OperatorState operators("4927");
    ScriptedPrompts prompts;
    QWidget window;
    QPushButton refreshBt(QStringLiteral("Refresh"), &window);
    QPushButton cancelBt(QStringLiteral("Cancel"), &window);
    QTableView* grid = CreateArtGrid(table, &window);
    SalesPanel panel(link, table, run, operators, prompts, &window);
    panel.Attach(grid, &refreshBt, &cancelBt);

    // A storno receipt: two coffees, the amount due taken by a double click, paid exactly.
    panel.StornoType->setChecked(true);
    table.SetCurrentRow(1);
    panel.QuantityFld->setText(QStringLiteral("2"));
    panel.SelBt->click();
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("25.00"));
    QVERIFY(!panel.StornoType->isChecked());
    const qint64 stornoShown = Shown(panel.TotalFld);
    panel.SumFldDblClick();
    QCOMPARE(panel.SumFld->text(), QStringLiteral("25.00"));
    panel.PayBt->click();
    QCOMPARE(panel.RestoFld->text(), QStringLiteral("0.00"));
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("0.00"));

    // A normal receipt of three lines: one bread by double click, three milks, 1.5 juices.
    panel.QuantityFld->setText(QStringLiteral("3"));
    table.SetCurrentRow(2);
    panel.ArtTableDblClick();
    QCOMPARE(panel.QuantityFld->text(), QStringLiteral("3"));
    table.SetCurrentRow(3);
    panel.SelBt->click();
    table.SetCurrentRow(4);
    panel.QuantityFld->setText(QStringLiteral("1.5"));
    panel.SelBt->click();
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("10.04"));
    const qint64 normalShown = Shown(panel.TotalFld);

    // Part of it paid: the receipt stays open; Refresh and Amount due show what is left.
    panel.SumFld->setText(QStringLiteral("5"));
    panel.PayBt->click();
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("10.04"));
    refreshBt.click();
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("10.04"));
    QCOMPARE(panel.RestoFld->text(), QStringLiteral("0.00"));
    panel.SumFldDblClick();
    QCOMPARE(panel.SumFld->text(), QStringLiteral(" 5.04"));
    // The rest with change.
    panel.SumFld->setText(QStringLiteral("20"));
    panel.PayBt->click();
    QCOMPARE(panel.RestoFld->text(), QStringLiteral("14.96"));
    QCOMPARE(panel.TotalFld->text(), QStringLiteral("0.00"));

    QVERIFY2(line.hooks.errors.isEmpty(), qPrintable(line.hooks.errors.join('\n')));
    QCOMPARE(line.hooks.statusDialogs, 0);
    QVERIFY(prompts.log.isEmpty());

    // The daily closure writes the day's totals into the first fiscal memory record.
    QCOMPARE(link.ExecuteCommand(69, "4927,A"), 0);
    QCOMPARE(link.StatusFlags & CommandFailureMask, 0u);
    QCOMPARE(link.ExecuteCommand(116, "00100,64"), 0);
    const QByteArray record = QByteArray::fromHex(link.AnswerData);
    QCOMPARE(record.size(), 64);
    QCOMPARE(quint8(record[0]), quint8(0x01));
    qint64 normalBooked = 0, stornoBooked = 0;
    for (int group = 0; group < 5; ++group) {
        normalBooked += BigEndian(record, 10 + 4 * group, 4);
        stornoBooked += BigEndian(record, 30 + 4 * group, 4);
    }
    QCOMPARE(BigEndian(record, 50, 2), 1); // receipts
    QCOMPARE(BigEndian(record, 52, 2), 1); // storno receipts
    QCOMPARE(normalBooked, normalShown);
    QCOMPARE(stornoBooked, stornoShown);
}

QTEST_MAIN(SalesE2eTest)
#include "sales_e2e_test.moc"
