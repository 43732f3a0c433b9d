// The selling texts and the readings of the selling answers. A reading reports only numbers that
// stand in the answer, at the place its layout gives; a text built from what the user typed
// carries what was typed, and the texts sent in a receipt fit one request frame.
//
// Input: a byte choosing the function, then its arguments; the rest is the answer or the typed
// text.

#include "base/readings.h"
#include "fuzz_check.h"
#include "fuzz_numbers.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"

#include <cmath>
#include <cstring>

namespace {

// The reported whole number is the one the answer holds at `at`.
void CheckNumberAt(const QByteArray& answer, qsizetype at, qint64 reported) {
    FUZZ_CHECK(NumberAt(answer, at) == QByteArray::number(reported));
}

void CheckReceiptAmount(const QByteArray& answer) {
    double amount = 0;
    if (!ReadReceiptAmount(answer, amount))
        return;
    FUZZ_CHECK(std::isfinite(amount));
    const qsizetype first = answer.indexOf(',');
    FUZZ_CHECK(first >= 0);
    const qsizetype second = answer.indexOf(',', first + 1);
    FUZZ_CHECK(second >= 0);
    // Without an exponent, the amount is the whole number written there and its fraction.
    const QByteArray rest = answer.mid(second + 1);
    const QByteArray whole = NumberAt(rest, 0);
    if (!rest.contains('e') && !rest.contains('E') && whole.size() <= 15 && !whole.isEmpty())
        FUZZ_CHECK(std::fabs(amount - whole.toDouble()) <= 1.0);
}

void CheckTenderState(const QByteArray& answer) {
    qint64 amount = -1, tendered = -1;
    if (!ReadTenderState(answer, amount, tendered))
        return;
    FUZZ_CHECK(answer.size() > 7 && answer[6] == ',' && answer.left(6).count(',') == 1);
    CheckNumberAt(answer, 7, amount);
    // The tendered amount follows the comma after the amount.
    const qsizetype comma = answer.indexOf(',', 7);
    FUZZ_CHECK(comma > 7);
    CheckNumberAt(answer, comma + 1, tendered);
}

void CheckPaymentAnswer(const QByteArray& answer) {
    const PaymentAnswer reading = ReadPaymentAnswer(answer);
    const char letter = answer.isEmpty() ? 0 : answer[0];
    switch (reading.kind) {
    case PaymentAnswer::Change:
        FUZZ_CHECK(letter == 'R');
        CheckNumberAt(answer, 1, reading.number);
        break;
    case PaymentAnswer::PaidExactly:
        FUZZ_CHECK(letter == 'D' && reading.number == 0);
        CheckNumberAt(answer, 1, 0);
        break;
    case PaymentAnswer::AmountDue:
        FUZZ_CHECK(letter == 'D' && reading.number != 0);
        CheckNumberAt(answer, 1, reading.number);
        break;
    case PaymentAnswer::Unreadable:
        FUZZ_CHECK(letter == 'R' || letter == 'D');
        break;
    case PaymentAnswer::Refused:
        FUZZ_CHECK(letter != 'R' && letter != 'D');
        break;
    }
    FUZZ_CHECK(reading.Complete() == (reading.kind == PaymentAnswer::Change ||
                                      reading.kind == PaymentAnswer::PaidExactly));
}

// The payment text carries the typed sum with two decimals.
void CheckPaymentText(int index, const QByteArray& typed) {
    const QByteArray text = PaymentText(index, typed);
    if (index < 0 || index > 3) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(text.size() >= 3 && text[0] == '\t' && text[1] == "PDCN"[index]);
    const double sum = ReadDecimal(typed.trimmed());
    const QByteArray amount = text.mid(2);
    if (!std::isfinite(sum)) {
        FUZZ_CHECK(amount.trimmed() == (sum < 0 ? "-inf" : "inf"));
        return;
    }
    const qsizetype point = amount.indexOf('.');
    FUZZ_CHECK(point > 0 && point == amount.size() - 3);
    const double sent = ReadDecimal(amount);
    FUZZ_CHECK(std::fabs(sent - sum) <= 0.005 + std::fabs(sum) * 1e-15);
    // A sum below a thousand million million units always fits one frame.
    if (std::fabs(sum) < 1e18)
        FUZZ_CHECK(text.size() <= PrinterLink::MaxRequestData);
}

// The sale and opening texts of a receipt fit one frame and carry their fields.
void CheckReceiptTexts(FuzzInput& in) {
    qint32 plu = 0;
    for (int i = 0; i < 4; ++i)
        plu = qint32(quint32(plu) << 8 | in.Byte());
    plu = plu == qint32(0x80000000) ? 1 : qAbs(plu);
    if (plu == 0)
        plu = 1;
    const int operatorNumber = 1 + int(in.Below(13));
    const bool anyBits = in.Bool();
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | in.Byte();
    size_t count = 0;
    const uint8_t* p = in.Rest(count);
    const QByteArray rest(reinterpret_cast<const char*>(p), qsizetype(count));

    // The quantity as the box is read, or any bit pattern of a float.
    float quantity = float(ReadDecimal(rest));
    if (anyBits)
        std::memcpy(&quantity, &bits, sizeof quantity);
    const QByteArray sale = SaleText(plu, quantity);
    FUZZ_CHECK(sale.size() <= PrinterLink::MaxRequestData);
    const bool below = quantity < 0;
    FUZZ_CHECK(sale.startsWith((below ? "-" : "") + QByteArray::number(plu) + '*'));
    const QByteArray written = sale.mid(sale.indexOf('*') + 1);
    if (std::isfinite(quantity)) {
        FUZZ_CHECK(written.indexOf('.') == written.size() - 4 && !written.startsWith('-'));
        FUZZ_CHECK(std::fabs(ReadDecimal(written) - std::fabs(double(quantity))) <=
                   0.0005 + std::fabs(double(quantity)) * 1e-15);
    }

    const QByteArray password = rest.left(MaxPasswordLength);
    const QByteArray opening = OpeningText(operatorNumber, password);
    FUZZ_CHECK(opening.size() <= PrinterLink::MaxRequestData);
    FUZZ_CHECK(opening == QByteArray::number(operatorNumber) + ',' + password + ",123,I");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const auto rest = [&in] {
        size_t count = 0;
        const uint8_t* p = in.Rest(count);
        return QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
    };
    switch (in.Below(5)) {
    case 0:
        CheckReceiptAmount(rest());
        break;
    case 1:
        CheckTenderState(rest());
        break;
    case 2:
        CheckPaymentAnswer(rest());
        break;
    case 3: {
        const int index = int(in.Below(6)) - 1;
        CheckPaymentText(index, rest());
        break;
    }
    default:
        CheckReceiptTexts(in);
        break;
    }
    return 0;
}
