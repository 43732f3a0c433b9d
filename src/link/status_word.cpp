/*
 * Holds the one table that ties each printer status bit to its place in the status word and to its
 * box and caption in the dialog, and maps raw status bytes through it.
 */
#include "status_word.h"

// Rows run by status byte and bit, not by flagBit, and StatusBitNames lists names in this order.
// The table is static, so callers may keep pointers to its rows.
const std::array<StatusBitInfo, 27>& StatusLayout() {
    static const std::array<StatusBitInfo, 27> layout = {{
        {0, 0, 0, "Status00", "Syntax error"},
        {0, 1, 1, "Status01", "Invalid command"},
        {0, 2, 2, "Status02", "Date and time not set"},
        {0, 3, 24, "Status03", "Display is disconnected"},
        {0, 5, 29, "Status05", "Common error"},
        {1, 0, 4, "Status10", "Arithmetic overflow"},
        {1, 1, 5, "Status11", "Command not permited"},
        {1, 2, 6, "", ""},
        {1, 4, 8, "Status14", "RAM reset"},
        {1, 5, 25, "Status15", "Cover is open"},
        {2, 0, 9, "Status20", "Out of paper"},
        {2, 1, 12, "Status21", "Paper near end"},
        {2, 2, 3, "Status22", "Out of paper (Journal)"},
        {2, 3, 10, "Status23", "Fiscal  receipt open"},
        {2, 4, 7, "Status24", "Paper near end (Journal)"},
        {2, 5, 11, "Status25", "Non fiscal receipt open"},
        {4, 0, 16, "Status40", "Error writing to fiscal memory"},
        {4, 2, 13, "", ""},
        {4, 3, 20, "Status43", "Less than 50 records in FM"},
        {4, 4, 17, "Status44", "Fiscal memory is full"},
        {4, 5, 30, "Status45", "Common fiscal error"},
        {5, 0, 18, "Status50", "Fiscal memory is Read Only"},
        {5, 1, 21, "Status51", "Fiscal memory is formatted"},
        {5, 2, 19, "", ""},
        {5, 3, 22, "Status53", "Printer is fiscalised"},
        {5, 4, 15, "Status54", "Tax rates set"},
        {5, 5, 14, "Status55", "Serial number set"},
    }};
    return layout;
}

// Bits without a row, such as bit 7 of each byte, are ignored. Example: 0x21 in byte 2 has bits 0
// and 5 set, which map to flag bits 9 and 11 and so add 0xA00.
quint32 MapStatusBytes(const quint8 (&statusBytes)[6], quint32 flags) {
    for (const StatusBitInfo& row : StatusLayout()) {
        if (statusBytes[row.byteIndex] & (1u << row.bitIndex))
            flags |= 1u << row.flagBit;
    }
    return flags;
}
