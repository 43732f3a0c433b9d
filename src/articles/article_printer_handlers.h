#pragma once

#include <QElapsedTimer>
#include <QObject>

class ArtTableModel;
class PrinterLink;
class Prompts;
class QAbstractItemView;
class QLabel;
class QPushButton;
class RunControl;
struct OperatorState;

// The Articles menu entries "Send to Printer" and "Read from Printer", and the Delete key on the
// article grid. The main window hands in the controls they keep: the ArtCnt label (the row sent
// or the number of articles read), the Cancel button (offered while a run is under way) and the
// grid whose key presses it watches. The Cancel button's click (which sets CancelRequested) is
// wired by its owner, the sales panel. Each action holds the one-action guard for its whole length.
class ArticlePrinterHandlers : public QObject {
    Q_OBJECT
public:
    ArticlePrinterHandlers(PrinterLink& link, ArtTableModel& table, Prompts& prompts,
                           OperatorState& operators, RunControl& run, QLabel* artCnt,
                           QPushButton* cancelBt, QAbstractItemView* grid,
                           QObject* parent = nullptr);

    void StoreMClick();
    void ReadfromPrinter1Click();
    // Only the key code counts: Delete, with any modifiers, deletes the current row's article.
    void ArtTableKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCount(qint64 count, bool last);
    void OfferCancel();
    // The password prompt, and the typed password held to the rule of every password: false,
    // after saying why, when it was declined or refused (nothing is then sent).
    bool PasswordTaken();

    PrinterLink& link_;
    ArtTableModel& table_;
    Prompts& prompts_;
    OperatorState& operators_;
    RunControl& run_;
    QLabel* artCnt_;
    QPushButton* cancelBt_;
    QAbstractItemView* grid_;
    QElapsedTimer sinceCount_;
};
