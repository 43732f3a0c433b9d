// The virtual printer never crashes, whatever a host sends: raw bytes on the line, or a series
// of well-formed commands with any data. Its answers always fit an answer frame.

#include "base/command_codes.h"
#include "fuzz_check.h"
#include "sim/sim_engine.h"

namespace {

// The codes the system sends, and a few it does not.
const int Codes[] = {Cmd::DisplayText,
                     Cmd::LogoSwitch,
                     Cmd::OpenReceipt,
                     Cmd::Sale,
                     Cmd::Payment,
                     Cmd::CloseReceipt,
                     Cmd::SaleQuiet,
                     Cmd::SetDateTime,
                     Cmd::Closure,
                     Cmd::Status,
                     Cmd::TransactionState,
                     Cmd::OpenStorno,
                     Cmd::VatRates,
                     Cmd::Article,
                     Cmd::LogoRow,
                     Cmd::ReadFiscalMemory,
                     Cmd::Reset,
                     Cmd::ReadCodeMemory,
                     Cmd::PrinterSetting,
                     32,
                     135,
                     0};

void CheckAnswer(const SimAnswer& answer) {
    FUZZ_CHECK(answer.data.size() <= 212);
    // The frame's start and end bytes never stand inside its data.
    FUZZ_CHECK(!answer.data.contains('\x01') && !answer.data.contains('\x03'));
    for (quint8 s : answer.status)
        FUZZ_CHECK(s & 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // A fresh printer for every input, copied from one built once (building its memory images
    // is what costs).
    static const SimEngine fresh;
    SimEngine engine = fresh;
    if (in.Bool()) {
        // Bytes on the line, in chunks, with time moving on.
        qint64 now = 0;
        while (in.Remaining() > 0) {
            size_t count = 0;
            const uint8_t* chunk = in.Bytes(64, count);
            engine.Feed(QByteArray(reinterpret_cast<const char*>(chunk), qsizetype(count)), now);
            now += qint64(in.Byte()) * 50'000'000; // up to 12.75 s between chunks
            engine.TakeReady(now);
        }
        engine.TakeReady(now + 60'000'000'000LL);
        FUZZ_CHECK(engine.QueuedCount() == 0);
        return 0;
    }
    // Commands with any data, as a host that frames correctly would send them.
    while (in.Remaining() > 0) {
        const int code = Codes[in.Below(sizeof Codes / sizeof Codes[0])];
        size_t count = 0;
        const uint8_t* text = in.Bytes(219, count);
        CheckAnswer(
            engine.Execute(quint8(code ? code : in.Byte()),
                           QByteArray(reinterpret_cast<const char*>(text), qsizetype(count))));
    }
    return 0;
}
