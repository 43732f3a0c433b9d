#include "uikit/accessible_values.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

// Marks the lists that take their name from NameList.
constexpr char NamedListProperty[] = "fpNamedList";

// A drop-down list as assistive technology sees it: name, current entry as value and as its
// text, the list of entries as its child, and the actions to open and close it. The text
// interface is what the Linux accessibility bridge offers a screen reader for a list's current
// entry (the bridge passes on no value text, only the numbers of a value interface).
class NamedListAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text: the current entry, read only, with no selection and the cursor at its start.
    QString text(int startOffset, int endOffset) const override {
        const QString entry = List()->currentText();
        startOffset = qBound(0, startOffset, int(entry.size()));
        endOffset = endOffset < 0 ? int(entry.size()) : qBound(0, endOffset, int(entry.size()));
        return entry.mid(startOffset, qMax(0, endOffset - startOffset));
    }
    int characterCount() const override { return int(List()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    using QAccessibleWidget::text;
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !List()->accessibleName().isEmpty())
            return List()->accessibleName();
        if (t == QAccessible::Value)
            return List()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = List()->view()->isVisible();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == List()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (List()->view()->isVisible())
            List()->hidePopup();
        else
            List()->showPopup();
    }

private:
    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedListFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object &&
        object->property(NamedListProperty).toBool())
        return new NamedListAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

void NameValueLabel(QLabel* label, const QString& name) {
    label->setAccessibleName(name);
    label->setAccessibleDescription(label->text());
}

void SetLabelValue(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

void NameList(QComboBox* list, const QString& name) {
    static const bool installed = (QAccessible::installFactory(NamedListFactory), true);
    Q_UNUSED(installed);
    list->setProperty(NamedListProperty, true);
    // An interface made before (any accessibility event makes one) is Qt's own: drop it, so
    // that the next question gets the named one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
    if (made && !dynamic_cast<NamedListAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    list->setAccessibleName(name);
}
