#pragma once

#include <QDialog>
#include <QVector>

class PrinterLink;
class QCheckBox;
class QPushButton;
class QShowEvent;
struct StatusBitInfo;

// The status dialog: one check box per printer status bit and the two link bits, read from
// the link's last answer each time the dialog is shown.
class TStatusDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStatusDlg(PrinterLink& link, QWidget* parent = nullptr);

    // Ticks the printer boxes from the raw status bytes and the link boxes from the flags.
    void FormShow();
    // The box with the given objectName ("Status00" … "Status_Protocol"), or null.
    QCheckBox* Box(const QString& name) const;

    QPushButton* OkBt = nullptr;
    QCheckBox* Status_Timeout = nullptr;
    QCheckBox* Status_Protocol = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OkBtClick();

private:
    struct PrinterBox {
        QCheckBox* box;
        const StatusBitInfo* bit;
    };
    PrinterLink& link_;
    QVector<PrinterBox> printerBoxes_;
};
