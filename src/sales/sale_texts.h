#pragma once

#include <QByteArray>

// The texts of the selling commands, apart from any window.

// The receipt-opening text "%d,%s,123,I": operator number, password as it is, "123", "I".
QByteArray OpeningText(int operatorNumber, const QByteArray& password);
