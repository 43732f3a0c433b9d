#pragma once

#include "link_clock.h"

#include <QDialog>
#include <QStringList>

class PortInventory;
class Prompts;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The Ports dialog: the serial ports the system has, the device each port list entry opens, and
// "Find printer", which asks every port at every speed for the printer's status. OK writes the
// entries' devices into the settings file (only its [Ports] group); Cancel writes nothing.
class TPortsDlg : public QDialog {
    Q_OBJECT
public:
    // settingsPath: the settings file OK writes. The search runs on the real ports in real time.
    TPortsDlg(const PortInventory& inventory, Prompts& prompts, QString settingsPath,
              QWidget* parent = nullptr);

    // Fills the dialog before it is shown: the ports the system has now, the devices of Com1..,
    // the entry chosen in the main window, and whether the main window is connected (the port it
    // holds cannot be searched, so the search waits for a disconnect).
    void Prepare(const QStringList& portDevices, int currentEntry, bool connected);

    // After OK: the devices of Com1 .. Com8 as written.
    QStringList PortDevices() const;
    // After OK: the entry and the speed where the search found the printer; -1 and 0 when it did
    // not (or did not run).
    int FoundEntry() const { return foundEntry_; }
    qint32 FoundSpeed() const { return foundSpeed_; }

    void accept() override;
    // While the search runs, Cancel and Escape stop the search; the dialog stays.
    void reject() override;

protected:
    // Keeps the entry whose box had the focus last: a double-clicked port goes there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FindBtClick();
    // The devices the search asks, in order: the entries' devices, then the other ports.
    QStringList SearchOrder() const;
    void SetSearching(bool searching);

    const PortInventory& inventory_;
    SteadyClock clock_;
    Prompts& prompts_;
    QString settingsPath_;
    int currentEntry_ = 0;
    bool searching_ = false;
    bool cancelSearch_ = false;
    int foundEntry_ = -1;
    qint32 foundSpeed_ = 0;
    QList<QString> stableNames_; // the inventory's ports by their stable names

    QTableWidget* portTable_ = nullptr;
    QList<QComboBox*> entryBoxes_;
    QPushButton* findBt_ = nullptr;
    QProgressBar* findBar_ = nullptr;
    QLabel* findLbl_ = nullptr;
    QPushButton* okBt_ = nullptr;
    QPushButton* cancelBt_ = nullptr;
};
