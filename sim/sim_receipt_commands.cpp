// Receipts: opening a sale or storno receipt, sales of programmed articles, the transaction's
// state, payment and closing.

#include "sim/sim_printer.h"

#include "sim/sim_fields.h"

using SimFields::FormatScaled;
using SimFields::ParseFixed;
using SimFields::ParseUnsigned;

// Carries one receipt through its life in receipt_: opening starts a fresh one, sales add lines
// and amounts, payment raises the tendered sum, and closing moves the totals into the day's
// figures and clears it. A refused command sets a flag in Outcome and returns before anything is
// changed. Sales are taken only while a receipt is open and paymentStarted_ is still false.
// Amounts are whole hundredths and quantities whole thousandths, so no floating point is involved.
QByteArray SimPrinter::OpenSaleReceipt(const QByteArray& data, Outcome& out) {
    OpenReceipt(data, false, out);
    return QByteArray();
}

QByteArray SimPrinter::OpenStornoReceipt(const QByteArray& data, Outcome& out) {
    OpenReceipt(data, true, out);
    return QByteArray();
}

void SimPrinter::OpenReceipt(const QByteArray& data, bool storno, Outcome& out) {
    const QList<QByteArray> fields = data.split(',');
    qint64 op = 0;
    if (fields.size() < 2 || !ParseUnsigned(fields[0], 99, op)) {
        out.syntax = true;
        return;
    }
    // The range test on op must stay ahead of the password comparison: ParseUnsigned admits
    // numbers up to 99, and op - 1 indexes passwords_.
    if (receipt_.open || op < 1 || op > Operators || fields[1] != passwords_[op - 1] ||
        !clockSet_) {
        out.notPermitted = true;
        return;
    }
    receipt_ = SimReceipt();
    receipt_.open = true;
    receipt_.storno = storno;
    receipt_.operatorNumber = int(op);
    paymentStarted_ = false;
}

QByteArray SimPrinter::SaleShown(const QByteArray& data, Outcome& out) {
    Sale(data, true, out);
    return QByteArray();
}

QByteArray SimPrinter::SaleQuiet(const QByteArray& data, Outcome& out) {
    Sale(data, false, out);
    return QByteArray();
}

// The data is an article number, a star and a quantity, with a leading minus for a void:
// "-12*1.500" gives plu 12 and quantity 1500, negated further down.
void SimPrinter::Sale(const QByteArray& data, bool display, Outcome& out) {
    QByteArray text = data;
    const bool minus = text.startsWith('-');
    if (minus)
        text.remove(0, 1);
    const int star = text.indexOf('*');
    qint64 plu = 0, quantity = 0;
    if (star < 0 || !ParseUnsigned(text.left(star), 999999, plu) ||
        !ParseFixed(text.mid(star + 1), 3, qint64(999999999999), quantity)) {
        out.syntax = true;
        return;
    }
    const SimArticle* article = FindArticle(qint32(plu));
    if (!receipt_.open || paymentStarted_ || !article) {
        out.notPermitted = true;
        return;
    }
    // Dividing the limit keeps price times quantity from overflowing before it is computed. A zero
    // quantity skips the test, which would otherwise divide by zero.
    if (quantity > 0 && article->price > (MaxAmount * 1000) / quantity) {
        out.overflow = true;
        return;
    }
    // Adding 500 rounds half up: price 199 and quantity 1500 give 298500, then 299000 / 1000 =
    // 299. The sign is applied only afterwards, so a void of the same quantity takes off exactly
    // what the sale added.
    qint64 amount = (article->price * quantity + 500) / 1000;
    if (minus) {
        amount = -amount;
        quantity = -quantity;
    }
    const qint64 total = receipt_.amount + amount;
    if (amount > MaxAmount || amount < -MaxAmount || total > MaxAmount) {
        out.overflow = true;
        return;
    }
    // Voids may bring the receipt down to zero but not below it.
    if (total < 0) {
        out.notPermitted = true;
        return;
    }
    // Tax letters 0xC0 to 0xC4 become groups 0 to 4, the range that CloseReceipt adds to the day's
    // totals.
    const int group = article->taxLetter - 0xC0;
    receipt_.amount = total;
    receipt_.groupTotals[group] += amount;
    receipt_.lines.push_back(SimSaleLine{article->plu, group, quantity, amount});
    if (display)
        displayText_ = article->name + ' ' + FormatScaled(amount, 2);
}

QByteArray SimPrinter::TransactionState(const QByteArray& data, Outcome& out) {
    if (!data.isEmpty() && data != "T") {
        out.syntax = true;
        return QByteArray();
    }
    // Without an open receipt the figures are sent as zeros. The line count is padded to four
    // digits, so two lines worth 5000 answer "1,0002,5000", and "T" appends the tendered sum.
    QByteArray count = QByteArray::number(receipt_.open ? receipt_.lines.size() : 0);
    while (count.size() < 4)
        count.prepend('0');
    QByteArray text = QByteArray(receipt_.open ? "1" : "0") + ',' + count + ',' +
                      QByteArray::number(receipt_.open ? receipt_.amount : 0);
    if (data == "T")
        text += ',' + QByteArray::number(receipt_.open ? receipt_.tendered : 0);
    return text;
}

QByteArray SimPrinter::Payment(const QByteArray& data, Outcome& out) {
    bool given = false;
    qint64 value = 0;
    if (!data.isEmpty()) {
        QByteArray text = data;
        if (text.startsWith('\t'))
            text.remove(0, 1);
        if (text.isEmpty() || !QByteArray("PDCN").contains(text[0])) {
            out.syntax = true;
            return QByteArray();
        }
        const QByteArray amount = text.mid(1);
        if (!amount.isEmpty()) {
            if (!ParseFixed(amount, 2, MaxAmount, value)) {
                out.syntax = true;
                return QByteArray();
            }
            given = true;
        }
    }
    if (!receipt_.open) {
        out.notPermitted = true;
        return QByteArray();
    }
    const qint64 due = receipt_.amount - receipt_.tendered;
    // A payment without an amount settles what is still due. The lower bound of zero matters once
    // more than the total has been tendered, when due is negative.
    const qint64 add = given ? value : std::max<qint64>(due, 0);
    if (receipt_.tendered + add > MaxAmount) {
        out.overflow = true;
        return QByteArray();
    }
    receipt_.tendered += add;
    // The second condition covers a receipt with a zero total: a payment of nothing settles it and
    // still ends the sales.
    if (receipt_.tendered > 0 || receipt_.tendered >= receipt_.amount)
        paymentStarted_ = true;
    // With a total of 1000, a tendered 1500 answers "R500" and a tendered 600 answers "D400";
    // exact payment answers "D0".
    if (receipt_.tendered > receipt_.amount)
        return 'R' + QByteArray::number(receipt_.tendered - receipt_.amount);
    return 'D' + QByteArray::number(receipt_.amount - receipt_.tendered);
}

QByteArray SimPrinter::CloseReceipt(const QByteArray&, Outcome& out) {
    // A receipt whose total is zero passes without any payment, since zero tendered already covers
    // it.
    if (!receipt_.open || receipt_.tendered < receipt_.amount) {
        out.notPermitted = true;
        return QByteArray();
    }
    auto& totals = receipt_.storno ? dayStornoTotals_ : dayTotals_;
    for (int g = 0; g < 5; ++g)
        totals[g] += receipt_.groupTotals[g];
    // Voided lines carry negative quantities, so summing them nets out the sales. A storno receipt
    // reverses the sign again and lowers the sold quantity.
    for (const SimSaleLine& line : receipt_.lines) {
        for (SimArticle& a : articles_) {
            if (a.plu == line.plu)
                a.soldQuantity += receipt_.storno ? -line.quantity : line.quantity;
        }
    }
    if (receipt_.storno)
        ++closedStornoReceipts_;
    else
        ++closedReceipts_;
    // The callback must run before the reset below, while receipt_ still holds the closed receipt.
    if (onReceiptClosed)
        onReceiptClosed(receipt_);
    receipt_ = SimReceipt();
    paymentStarted_ = false;
    return QByteArray();
}
