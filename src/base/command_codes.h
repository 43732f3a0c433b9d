#pragma once

// The printer's command codes, by what they do. The console sends any code of the range.
namespace Cmd {
enum Code : int {
    DisplayText = 35,       // 0x23 a text on the customer display
    LogoSwitch = 43,        // 0x2B "L1" / "L0": logo printing on or off
    OpenReceipt = 48,       // 0x30 open a fiscal receipt
    Sale = 52,              // 0x34 sale of a programmed article, shown on the display
    Payment = 53,           // 0x35 payment
    CloseReceipt = 56,      // 0x38 close the receipt
    SaleQuiet = 58,         // 0x3A sale of a programmed article, not shown on the display
    SetDateTime = 61,       // 0x3D set the printer's date and time
    Closure = 69,           // 0x45 daily closure
    Status = 74,            // 0x4A status request
    TransactionState = 76,  // 0x4C state of the fiscal transaction
    OpenStorno = 85,        // 0x55 open a storno receipt
    VatRates = 97,          // 0x61 VAT rates
    Article = 107,          // 0x6B program, delete, read first / next article
    LogoRow = 115,          // 0x73 one row of the graphics logo
    ReadFiscalMemory = 116, // 0x74 64 bytes of the fiscal memory
    Reset = 128,            // 0x80 reset
    ReadCodeMemory = 132,   // 0x84 64 bytes of the code memory
    PrinterSetting = 133,   // 0x85 the setting the test sales run switches
};

// The codes a frame may carry and the console accepts.
constexpr int First = 32;
constexpr int Last = 135;
constexpr bool InRange(int code) {
    return code >= First && code <= Last;
}
} // namespace Cmd
