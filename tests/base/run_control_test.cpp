// One action at a time: the guard, its release, and the beep of a refused action.
#include "base/run_control.h"
#include "support/scripted_prompts.h"

#include <QTest>

class RunControlTest : public QObject {
    Q_OBJECT
private slots:
    void secondActionIsRefusedWithABeep() {
        RunControl run;
        ScriptedPrompts prompts;
        {
            ActionGuard first(run, prompts);
            QVERIFY(first.Acquired());
            QVERIFY(run.Busy());
            ActionGuard second(run, prompts);
            QVERIFY(!second);
            ActionGuard quiet(run);
            QVERIFY(!quiet);
            QCOMPARE(prompts.log, QStringList{"Beep"});
        }
        // The refused guards gave nothing back; the first one's end frees the control.
        QVERIFY(!run.Busy());
        ActionGuard again(run, prompts);
        QVERIFY(again);
        QCOMPARE(prompts.log, QStringList{"Beep"});
    }
};

QTEST_APPLESS_MAIN(RunControlTest)
#include "run_control_test.moc"
