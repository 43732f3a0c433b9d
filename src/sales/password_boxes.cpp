/*
 * Builds a line edit that masks its text with asterisks (character code 42), limits its length and
 * refuses commas through a validator the box owns.
 */
#include "password_boxes.h"

#include "sale_texts.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

QLineEdit* MakePasswordBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    box->setMaxLength(MaxPasswordLength);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), box));
    return box;
}
