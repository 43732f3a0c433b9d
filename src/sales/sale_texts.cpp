#include "sales/sale_texts.h"

QByteArray OpeningText(int operatorNumber, const QByteArray& password) {
    return QByteArray::number(operatorNumber) + ',' + password + ",123,I";
}
