/*
 * Builds the pieces the windows share: buttons, the flags of fixed dialogs, and password boxes
 * whose input a caller's predicate filters. The widgets belong to the parent passed in.
 */
#include "uikit/window_kit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// Lets in only the texts a predicate passes.
class PredicateValidator final : public QValidator {
public:
    PredicateValidator(std::function<bool(const QString&)> allowed, QObject* parent)
        : QValidator(parent), allowed_(std::move(allowed)) {}
    State validate(QString& input, int&) const override {
        // Invalid makes the line edit drop the edit at once, so the predicate must also pass the
        // partial texts typed on the way.
        return allowed_(input) ? Acceptable : Invalid;
    }

private:
    std::function<bool(const QString&)> allowed_;
};

} // namespace

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

Qt::WindowFlags FixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

QLineEdit* MakePasswordBox(const char* name, int maxLength,
                           std::function<bool(const QString&)> allowed, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    box->setMaxLength(maxLength);
    // setValidator takes no ownership, so the box is made the validator's parent and deletes it.
    box->setValidator(new PredicateValidator(std::move(allowed), box));
    return box;
}
