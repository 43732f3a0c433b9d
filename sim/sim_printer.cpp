/*
 * Holds the state of a virtual fiscal printer and routes each command to its handler. Execute
 * finds the handler in a table, the handler does its work and marks trouble in an Outcome, and
 * BuildStatus turns that into the answer's status. The fiscal memory is a header followed by
 * fixed-size records; fmRecords_ counts them and also decides where the next one goes, so it must
 * change together with fm_. The articles stay sorted by PLU, because lookups use binary search.
 */
#include "sim/sim_printer.h"

#include "base/command_codes.h"
#include "base/text_codec.h"
#include "sim/sim_fields.h"

using SimFields::PutBigEndian;

// ---------------------------------------------------------------- construction

SimPrinter::SimPrinter() {
    for (auto& p : passwords_)
        p = "4927";
    clock_ = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    // Taken over without sorting, so the samples must be listed in ascending PLU order for
    // FindArticle to work.
    articles_ = SampleArticles();
    BuildImages();
}

QVector<SimArticle> SimPrinter::SampleArticles() {
    const struct {
        qint32 plu;
        quint8 letter;
        qint32 group;
        qint64 price;
        const char16_t* name;
    } samples[] = {
        {1, 0xC0, 1, 150, u"\u0425\u043B\u0435\u0431 \u0440\u0436\u0430\u043D\u043E\u0439"},
        {2, 0xC1, 1, 235, u"Milk, 1 l"},
        {3, 0xC2, 2, 99, u"\u0421\u043E\u043A \u044F\u0431\u043B\u043E\u0447\u043D\u044B\u0439"},
        {12, 0xC3, 3, 1250, u"Coffee"},
        {345, 0xC4, 5, 700, u"\u0413\u0430\u0437\u0435\u0442\u0430"},
        {1001, 0xC0, 1, 5, u"Bag"},
    };
    QVector<SimArticle> list;
    for (const auto& s : samples) {
        SimArticle a;
        a.plu = s.plu;
        a.taxLetter = s.letter;
        a.group = s.group;
        a.price = s.price;
        a.name = ToCp1251(QString::fromUtf16(s.name));
        list.push_back(a);
    }
    return list;
}

void SimPrinter::BuildImages() {
    // The 0xFF fill matches neither record type, so SetFiscalMemory, given such an image back,
    // stops counting at the first unused slot.
    fm_ = QByteArray(FiscalMemorySize, char(0xFF));
    const QByteArray magic = "FM01";
    const QByteArray serial = "SM000001";
    const QByteArray fiscalNumber = "1000000001";
    // Header layout: mark at 0x00, serial number at 0x04, fiscal number at 0x10, rates at 0x20,
    // fiscalisation time at 0x30. Each text replaces as many bytes as it has, so the memory keeps
    // its size.
    fm_.replace(0x00, magic.size(), magic);
    fm_.replace(0x04, serial.size(), serial);
    fm_.replace(0x10, fiscalNumber.size(), fiscalNumber);
    WriteVatRatesToFm();
    const char fiscalisedOn[5] = {1, 1, 24, 12, 0}; // 01-01-24 12:00
    for (int i = 0; i < 5; ++i)
        fm_[0x30 + i] = fiscalisedOn[i];

    // Code memory: a version text, then a fixed pseudo-random stream.
    code_ = QByteArray(CodeMemorySize, '\0');
    const QByteArray version = "FPSIM FIRMWARE 1.0";
    code_.replace(0, version.size(), version);
    // The start value must not be zero, since shifts and XORs would then yield zeros for ever.
    // Being fixed, it gives the same code memory in every run.
    quint32 x = 0x2545F491u;
    for (int i = 0x40; i < CodeMemorySize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        code_[i] = char(x & 0xFF);
    }
}

void SimPrinter::SetVatRates(const std::array<int, 4>& rates) {
    vatRates_ = rates;
    WriteVatRatesToFm();
}

// The header holds each rate in hundredths of a percent, two bytes, most significant first.
void SimPrinter::WriteVatRatesToFm() {
    // 20 percent becomes 2000 = 0x07D0, stored as 07 D0. Two bytes hold rates up to 655 percent;
    // higher ones would lose their top bits.
    for (int i = 0; i < 4; ++i)
        PutBigEndian(fm_, 0x20 + 2 * i, quint32(vatRates_[i] * 100), 2);
}

// ---------------------------------------------------------------- commands

SimAnswer SimPrinter::Execute(quint8 command, const QByteArray& data) {
    static constexpr struct {
        int code;
        Handler run;
    } commands[] = {
        {Cmd::Status, &SimPrinter::StatusOnly},
        {Cmd::OpenReceipt, &SimPrinter::OpenSaleReceipt},
        {Cmd::OpenStorno, &SimPrinter::OpenStornoReceipt},
        {Cmd::Sale, &SimPrinter::SaleShown},
        {Cmd::SaleQuiet, &SimPrinter::SaleQuiet},
        {Cmd::TransactionState, &SimPrinter::TransactionState},
        {Cmd::Payment, &SimPrinter::Payment},
        {Cmd::CloseReceipt, &SimPrinter::CloseReceipt},
        {Cmd::Closure, &SimPrinter::DailyClosure},
        {Cmd::Reset, &SimPrinter::Reset},
        {Cmd::SetDateTime, &SimPrinter::SetDateTime},
        {Cmd::VatRates, &SimPrinter::VatRatesCommand},
        {Cmd::Article, &SimPrinter::ArticleCommand},
        {Cmd::LogoRow, &SimPrinter::LogoRowCommand},
        {Cmd::LogoSwitch, &SimPrinter::LogoSwitch},
        {Cmd::ReadFiscalMemory, &SimPrinter::ReadFiscalMemory},
        {Cmd::ReadCodeMemory, &SimPrinter::ReadCodeMemory},
        {Cmd::DisplayText, &SimPrinter::ShowDisplayText},
        {Cmd::PrinterSetting, &SimPrinter::PrinterSetting},
    };
    Outcome out;
    SimAnswer answer;
    const auto known = std::find_if(std::begin(commands), std::end(commands),
                                    [command](const auto& c) { return c.code == command; });
    // An unknown command runs no handler and changes no state, but still gets an answer with
    // status bytes and no data.
    if (known != std::end(commands))
        answer.data = (this->*known->run)(data, out);
    else
        out.invalid = true;
    // Built after the handler has run, so the status shows the printer as the command left it.
    BuildStatus(answer, out);
    return answer;
}

void SimPrinter::SetSwitch(const QByteArray& data, const char* on, const char* off, bool& value,
                           Outcome& out) {
    // On any other text the switch keeps its earlier value.
    if (data == on)
        value = true;
    else if (data == off)
        value = false;
    else
        out.syntax = true;
}

// ---------------------------------------------------------------- the fiscal memory

bool SimPrinter::WriteFmRecord(quint8 type) {
    // A full memory is reported before anything is changed, so the caller can still refuse its
    // command.
    if (fmRecords_ >= fmCapacity_)
        return false;
    // Layout: type at 0, zero at 1, record number at 2, time at 4 to 9, and the check sum in the
    // last byte. A closure adds totals at 10, storno totals at 30 and the two receipt counts at 50
    // and 52. Bytes not used stay 0xFF.
    QByteArray rec(FmRecordSize, char(0xFF));
    rec[0] = char(type);
    rec[1] = 0;
    // Numbered from 1. The 5116 records that fit at most stay well within two bytes.
    PutBigEndian(rec, 2, quint32(fmRecords_ + 1), 2);
    const QDate d = clock_.date();
    const QTime t = clock_.time();
    const int stamp[6] = {d.day(), d.month(), d.year() % 100, t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i)
        rec[4 + i] = char(stamp[i]);
    if (type == FmClosureRecord) {
        for (int g = 0; g < 5; ++g) {
            PutBigEndian(rec, 10 + 4 * g, quint32(dayTotals_[g]), 4);
            PutBigEndian(rec, 30 + 4 * g, quint32(dayStornoTotals_[g]), 4);
        }
        PutBigEndian(rec, 50, quint32(closedReceipts_), 2);
        PutBigEndian(rec, 52, quint32(closedStornoReceipts_), 2);
    }
    quint8 sum = 0;
    // The sum of the first 63 bytes modulo 256, so every other field must be filled in by now.
    for (int i = 0; i < FmRecordSize - 1; ++i)
        sum = quint8(sum + quint8(rec[i]));
    rec[FmRecordSize - 1] = char(sum);
    // Record i starts at 0x100 + i * 64, so the third one (i = 2) lies at 0x180. The count goes up
    // only afterwards, because both the number and the place are derived from the old one.
    fm_.replace(FmHeaderSize + fmRecords_ * FmRecordSize, FmRecordSize, rec);
    ++fmRecords_;
    return true;
}

// ---------------------------------------------------------------- state access

void SimPrinter::AddArticle(const SimArticle& article) {
    // Finds the first article whose PLU is not smaller: either the one to replace or the place
    // where inserting keeps the order.
    auto it = std::lower_bound(articles_.begin(), articles_.end(), article.plu,
                               [](const SimArticle& a, qint32 plu) { return a.plu < plu; });
    if (it != articles_.end() && it->plu == article.plu)
        *it = article;
    else
        articles_.insert(it, article);
}

bool SimPrinter::RemoveArticle(qint32 plu) {
    for (int i = 0; i < articles_.size(); ++i) {
        if (articles_[i].plu == plu) {
            articles_.remove(i);
            return true;
        }
    }
    return false;
}

const SimArticle* SimPrinter::FindArticle(qint32 plu) const {
    const auto it = std::lower_bound(articles_.cbegin(), articles_.cend(), plu,
                                     [](const SimArticle& a, qint32 p) { return a.plu < p; });
    // The pointer leads into the article list, so it holds only until articles are next added,
    // removed or cleared.
    return it != articles_.cend() && it->plu == plu ? &*it : nullptr;
}

bool SimPrinter::ArticlePasswordValid(const QByteArray& password) const {
    return std::find(passwords_.cbegin(), passwords_.cend(), password) != passwords_.cend();
}

void SimPrinter::SetFmCapacity(int records) {
    // Records already written stay even when the capacity falls below their number; FmFreeRecords
    // then gives 0 and WriteFmRecord refuses.
    fmCapacity_ = std::clamp(records, 0, FmMaxRecords);
}

quint8 SimPrinter::FmRecordType(int index) const {
    if (index < 0 || index >= fmRecords_)
        return 0;
    return quint8(fm_[FmHeaderSize + index * FmRecordSize]);
}

void SimPrinter::SetOperatorPassword(int operatorNumber, const QByteArray& password) {
    // Operators count from 1 and the array from 0. A number outside 1..13 is ignored.
    if (operatorNumber >= 1 && operatorNumber <= Operators)
        passwords_[operatorNumber - 1] = password;
}

QByteArray SimPrinter::OperatorPassword(int operatorNumber) const {
    if (operatorNumber >= 1 && operatorNumber <= Operators)
        return passwords_[operatorNumber - 1];
    return QByteArray();
}

void SimPrinter::SetExtraStatus(int byteIndex, quint8 bits) {
    if (byteIndex >= 0 && byteIndex < 6)
        extraStatus_[byteIndex] = bits;
}

bool SimPrinter::SetFiscalMemory(const QByteArray& image) {
    if (image.size() != FiscalMemorySize)
        return false;
    fm_ = image;
    fmRecords_ = 0;
    // A record counts by its type byte alone, and the first other value ends the run. Records
    // beyond the current capacity are not counted, so a reduced capacity has to be set before the
    // image is loaded.
    while (fmRecords_ < fmCapacity_) {
        const quint8 type = quint8(fm_[FmHeaderSize + fmRecords_ * FmRecordSize]);
        if (type != FmClosureRecord && type != FmResetRecord)
            break;
        ++fmRecords_;
    }
    return true;
}

bool SimPrinter::SetCodeMemory(const QByteArray& image) {
    if (image.size() != CodeMemorySize)
        return false;
    code_ = image;
    return true;
}

QByteArray SimPrinter::LogoRow(int row) const {
    if (row < 0 || row >= 96)
        return QByteArray();
    return logo_[row];
}

void SimPrinter::SetClock(const QDateTime& local) {
    clock_ = local;
    clockSet_ = true;
    // Setting the clock also ends the RAM reset state, whereas SetClockUnset leaves that flag
    // alone.
    ramReset_ = false;
}
