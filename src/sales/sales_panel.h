#pragma once

#include <QFrame>

class ArtTableModel;
struct OperatorState;
class PrinterLink;
class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RunControl;

// The main window's bottom strip (objectName "Panel2"): the selling controls and their
// handlers. Sell rings the selected article of the table into the receipt the printer has open
// (opening one first when none is), Payment pays and closes it, Refresh and Amount due read the
// receipt's amounts back. The receipt lives in the printer; nothing of it is kept here.
class SalesPanel : public QFrame {
    Q_OBJECT
public:
    SalesPanel(PrinterLink& link, ArtTableModel& table, RunControl& run, OperatorState& operators,
               Prompts& prompts, QWidget* parent = nullptr);

    // Wires the controls that live outside the strip: the article grid (double click sells one
    // unit, a mouse press previews the line price) and the top bar's Refresh and Cancel.
    void Attach(QTableView* artTable, QPushButton* refreshBt, QPushButton* cancelBt);

    // The main window's show handler, this strip's share: Cash, and a total of 0.00.
    void FormShow();

    QLabel* QuantityLbl = nullptr;
    QLineEdit* QuantityFld = nullptr;
    QPushButton* SelBt = nullptr;
    // Written by the article transfers as well.
    QLabel* ArtCnt = nullptr;
    QLabel* SumLbl = nullptr;
    QLineEdit* SumFld = nullptr;
    QComboBox* PayMode = nullptr;
    QPushButton* PayBt = nullptr;
    QLabel* PriceLbl = nullptr;
    QLabel* PriceFld = nullptr;
    QCheckBox* StornoType = nullptr;
    QLabel* TotalLbl = nullptr;
    QLabel* TotalFld = nullptr;
    QLabel* RestoLbl = nullptr;
    QLabel* RestoFld = nullptr;

    // The message shown when a printer's answer lacks the amounts that are read from it.
    static const QString UnreadableAnswerText;

public slots:
    void SelBtClick();
    void ArtTableDblClick();
    void PayBtClick();
    void QuantityFldChange();
    void ArtTableMouseDown();
    void SumFldDblClick();
    void RefreshBtClick();
    void CancelBtClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sell without the action guard (the caller holds it).
    void Sell();
    // Sends the status request twice; false when either fails. `open`: a receipt is open.
    bool StatusCheck(bool& open);
    // The status check passed and a receipt is open.
    bool ReceiptOpen();
    // Sends one command; true when it failed.
    bool Fails(int code, const QByteArray& data);
    // Shows an amount in one of the three value labels, and tells a screen reader.
    void ShowAmount(QLabel* field, const QByteArray& text);
    void PricePreview();

    PrinterLink& link_;
    ArtTableModel& table_;
    RunControl& run_;
    OperatorState& operators_;
    Prompts& prompts_;
    // The grid's viewport, compared only (the grid may be going away when it sends events).
    QObject* gridViewport_ = nullptr;
};
