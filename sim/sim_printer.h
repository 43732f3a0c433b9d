#pragma once

#include "sim/sim_answer.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <functional>

// One programmed article. Prices in hundredths, quantities in thousandths.
struct SimArticle {
    qint32 plu = 0;
    quint8 taxLetter = 0xC0; // 0xC0..0xC4
    qint32 group = 1;
    qint64 price = 0;
    qint64 soldQuantity = 0; // sold in the day's normal receipts, less storno lines
    QByteArray name;         // Windows-1251
};

// One sale line of the open receipt.
struct SimSaleLine {
    qint32 plu = 0;
    int taxGroup = 0;    // 0..4
    qint64 quantity = 0; // thousandths, negative for a line that subtracts
    qint64 amount = 0;   // hundredths, signed
};

// The receipt the printer has open (open == false: none).
struct SimReceipt {
    bool open = false;
    bool storno = false;
    int operatorNumber = 0;
    qint64 amount = 0;   // hundredths
    qint64 tendered = 0; // hundredths
    std::array<qint64, 5> groupTotals = {0, 0, 0, 0, 0};
    QVector<SimSaleLine> lines;
};

// The virtual printer itself, off the line: what it holds (articles, the open receipt, day
// totals, its memories, clock, rates, passwords, logo) and the commands that work on it.
// Execute runs one command on its data and gives the answer with its status bytes.
//
// The commands are grouped by area, each area in a file of its own:
//   sim_status_commands.cpp   status bytes, rates, clock, display, printer setting
//   sim_receipt_commands.cpp  receipts: open, sale, transaction state, payment, close
//   sim_article_commands.cpp  programming, deleting and reading articles
//   sim_service_commands.cpp  memory reads, logo, reset, daily closure
// A new command: its handler in the area's file, declared below, and its line in the table
// in Execute (sim_printer.cpp).
class SimPrinter {
public:
    static constexpr int FiscalMemorySize = 0x50000; // 320 KiB
    static constexpr int CodeMemorySize = 0x20000;   // 128 KiB
    static constexpr int FmHeaderSize = 0x100;       // serial and fiscal data before the records
    static constexpr int FmRecordSize = 64;
    static constexpr int FmMaxRecords = (FiscalMemorySize - FmHeaderSize) / FmRecordSize;
    static constexpr int MaxArticles = 3000;
    static constexpr int MaxNameLength = 72;
    static constexpr int Operators = 13;
    static constexpr qint64 MaxAmount = 999999999; // hundredths; beyond is an overflow
    static constexpr quint8 FmClosureRecord = 0x01;
    static constexpr quint8 FmResetRecord = 0x02;

    // A printer as fpsim starts it: sample articles, clock set, fiscalised, serial number and
    // tax rates set, an empty fiscal memory, operator passwords 4927.
    SimPrinter();

    // --- running a command directly (no framing, no faults) ---
    SimAnswer Execute(quint8 command, const QByteArray& data);

    // --- events ---
    // A receipt the printer has just closed, with the amounts it booked for it.
    std::function<void(const SimReceipt& receipt)> onReceiptClosed;
    // A daily closure just recorded, with the day totals it took (normal and storno receipts).
    std::function<void(const std::array<qint64, 5>& totals, const std::array<qint64, 5>& storno)>
        onDailyClosure;
    // Called after every logo row taken (fpsim --logo-out).
    std::function<void()> onLogoChanged;

    // --- printer state ---
    void AddArticle(const SimArticle& article); // replaces one with the same PLU
    void ClearArticles() { articles_.clear(); }
    bool RemoveArticle(qint32 plu);
    const SimArticle* FindArticle(qint32 plu) const;
    const QVector<SimArticle>& Articles() const { return articles_; } // in PLU order
    static QVector<SimArticle> SampleArticles();

    const SimReceipt& Receipt() const { return receipt_; }
    // Day totals per tax group of the closed receipts since the last closure.
    const std::array<qint64, 5>& DayTotals() const { return dayTotals_; }
    const std::array<qint64, 5>& DayStornoTotals() const { return dayStornoTotals_; }
    int ClosedReceipts() const { return closedReceipts_; }

    int FmRecordCount() const { return fmRecords_; }
    int FmCapacity() const { return fmCapacity_; }
    int FmFreeRecords() const { return std::max(0, fmCapacity_ - fmRecords_); }
    // Shrinks (or restores) the number of records the fiscal memory holds, for tests.
    void SetFmCapacity(int records);
    // Type of record i (FmClosureRecord or FmResetRecord), 0 when none.
    quint8 FmRecordType(int index) const;
    const QByteArray& FiscalMemory() const { return fm_; }
    const QByteArray& CodeMemory() const { return code_; }
    // Replace a memory image as a whole (fpsim --fm, --code); false, and nothing changed, unless
    // the image has the memory's size. The fiscal memory's records are counted from the image:
    // the run of closure and reset records after the header.
    bool SetFiscalMemory(const QByteArray& image);
    bool SetCodeMemory(const QByteArray& image);

    void SetClock(const QDateTime& local);
    void SetClockUnset() { clockSet_ = false; }
    bool ClockSet() const { return clockSet_; }
    QDateTime Clock() const { return clock_; }
    bool RamReset() const { return ramReset_; }

    // The rates (whole percent) that command 97 reports and the fiscal memory's header holds.
    void SetVatRates(const std::array<int, 4>& rates);
    const std::array<int, 4>& VatRates() const { return vatRates_; }
    void SetOperatorPassword(int operatorNumber, const QByteArray& password);
    QByteArray OperatorPassword(int operatorNumber) const;
    // Programming and deleting articles take the password of any one of the operators.
    bool ArticlePasswordValid(const QByteArray& password) const;
    // The password of the daily closure ("password,A").
    void SetClosurePassword(const QByteArray& password) { closurePassword_ = password; }

    void SetFiscalised(bool on) { fiscalised_ = on; }
    bool Fiscalised() const { return fiscalised_; }
    void SetSerialNumberSet(bool on) { serialSet_ = on; }
    void SetTaxRatesSet(bool on) { taxRatesSet_ = on; }
    void SetFmFormatted(bool on) { fmFormatted_ = on; }
    // Status bits added to every answer (paper out, cover open, ...): byte 0..5, bits.
    void SetExtraStatus(int byteIndex, quint8 bits);

    bool LogoEnabled() const { return logoEnabled_; }
    // Logo row n (0..95) as uploaded (one zero byte for a blank row), empty if never sent.
    QByteArray LogoRow(int row) const;
    // The last text shown by 35 or by a sale with 52.
    const QByteArray& DisplayText() const { return displayText_; }
    // The setting of command 133.
    bool Setting133() const { return setting133_; }

private:
    // How a command went, for its status bytes.
    struct Outcome {
        bool syntax = false;
        bool invalid = false;
        bool notPermitted = false;
        bool overflow = false;
        bool fiscalError = false;
    };
    // A command's handler: its data in, the answer's data out; what went wrong in `out`.
    using Handler = QByteArray (SimPrinter::*)(const QByteArray& data, Outcome& out);
    // A switch set by one of two data texts; any other text is a syntax error.
    static void SetSwitch(const QByteArray& data, const char* on, const char* off, bool& value,
                          Outcome& out);

    // status and settings (sim_status_commands.cpp)
    void BuildStatus(SimAnswer& answer, const Outcome& outcome) const;
    QByteArray StatusOnly(const QByteArray& data, Outcome& out);
    QByteArray VatRatesCommand(const QByteArray& data, Outcome& out);
    QByteArray SetDateTime(const QByteArray& data, Outcome& out);
    QByteArray ShowDisplayText(const QByteArray& data, Outcome& out);
    QByteArray PrinterSetting(const QByteArray& data, Outcome& out);
    // receipts (sim_receipt_commands.cpp)
    QByteArray OpenSaleReceipt(const QByteArray& data, Outcome& out);
    QByteArray OpenStornoReceipt(const QByteArray& data, Outcome& out);
    void OpenReceipt(const QByteArray& data, bool storno, Outcome& out);
    QByteArray SaleShown(const QByteArray& data, Outcome& out);
    QByteArray SaleQuiet(const QByteArray& data, Outcome& out);
    void Sale(const QByteArray& data, bool display, Outcome& out);
    QByteArray TransactionState(const QByteArray& data, Outcome& out);
    QByteArray Payment(const QByteArray& data, Outcome& out);
    QByteArray CloseReceipt(const QByteArray& data, Outcome& out);
    // articles (sim_article_commands.cpp)
    QByteArray ArticleCommand(const QByteArray& data, Outcome& out);
    QByteArray ArticleRecord(const SimArticle& article) const;
    // service (sim_service_commands.cpp)
    QByteArray ReadFiscalMemory(const QByteArray& data, Outcome& out);
    QByteArray ReadCodeMemory(const QByteArray& data, Outcome& out);
    QByteArray MemoryRead(const QByteArray& data, const QByteArray& image, Outcome& out) const;
    QByteArray LogoRowCommand(const QByteArray& data, Outcome& out);
    QByteArray LogoSwitch(const QByteArray& data, Outcome& out);
    QByteArray Reset(const QByteArray& data, Outcome& out);
    QByteArray DailyClosure(const QByteArray& data, Outcome& out);

    // the fiscal memory (sim_printer.cpp)
    bool WriteFmRecord(quint8 type);
    void BuildImages();
    void WriteVatRatesToFm();

    QVector<SimArticle> articles_;
    qint32 articleCursor_ = 0;
    SimReceipt receipt_;
    bool paymentStarted_ = false;
    std::array<qint64, 5> dayTotals_ = {0, 0, 0, 0, 0};
    std::array<qint64, 5> dayStornoTotals_ = {0, 0, 0, 0, 0};
    int closedReceipts_ = 0;
    int closedStornoReceipts_ = 0;
    QByteArray fm_;
    QByteArray code_;
    int fmRecords_ = 0;
    int fmCapacity_ = FmMaxRecords;
    bool clockSet_ = true;
    QDateTime clock_;
    bool ramReset_ = false;
    std::array<int, 4> vatRates_ = {20, 9, 5, 0};
    std::array<QByteArray, Operators> passwords_;
    QByteArray closurePassword_ = "4927";
    bool fiscalised_ = true;
    bool serialSet_ = true;
    bool taxRatesSet_ = true;
    bool fmFormatted_ = true;
    std::array<quint8, 6> extraStatus_ = {0, 0, 0, 0, 0, 0};
    bool logoEnabled_ = false;
    std::array<QByteArray, 96> logo_;
    QByteArray displayText_;
    bool setting133_ = false;
};
