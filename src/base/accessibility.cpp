#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVariant>

namespace {

constexpr char kRoleProperty[] = "qmvAccessibleRole";
// Set on a field whose name came from its label, so that it follows the
// label when the window is shown again.
constexpr char kNamedByLabelProperty[] = "qmvNamedByLabel";

// A combo box as Qt's own interface gives it on Windows: its accessible
// name as name, its current text as value, its list as its one child. On
// AT-SPI a screen reader takes a combo box's shown value from its text, so
// the current text is also its (read-only) text: a new choice is heard, not
// the name again.
class NamedComboBox : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit NamedComboBox(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->currentText();
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // Its own name, or its frame's title as read; unnamed, it is read as
        // Qt reads it: by its current text.
        const QString own = Accessibility::captionAsRead(QAccessibleWidget::text(t));
        return own.isEmpty() ? combo()->currentText() : own;
    }

    int childCount() const override { return combo()->view() ? 1 : 0; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }

    // The text: the current entry, nothing to select or edit in it.
    QString text(int startOffset, int endOffset) const override
    {
        return combo()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(combo()->currentText().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *interfaceFor(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
#ifdef Q_OS_UNIX
    // Every combo box, named or not yet: an interface, once made, is kept
    // for the widget's life.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return new NamedComboBox(combo);
#endif
    return nullptr;
}

bool showsValue(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractItemView *>(w);
}

bool mayBeNamed(const QWidget *field)
{
    return field->accessibleName().isEmpty() || field->property(kNamedByLabelProperty).toBool();
}

void nameAfter(QWidget *field, const QString &caption)
{
    const QString name = Accessibility::captionAsRead(caption);
    if (name.isEmpty())
        return;
    field->setAccessibleName(name);
    field->setProperty(kNamedByLabelProperty, true);
}

} // namespace

namespace Accessibility {

QString captionAsRead(const QString &caption)
{
    QString read;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&') && i + 1 < caption.size()) {
            // "&&" is a shown '&'; a mnemonic in brackets, "保存(&S)", goes whole.
            if (caption.at(i + 1) == QLatin1Char('&')) {
                read += QLatin1Char('&');
                ++i;
            } else if (read.endsWith(QLatin1Char('(')) && i + 2 < caption.size() && caption.at(i + 2) == QLatin1Char(')')) {
                read.chop(1);
                i += 2;
            }
            continue;
        }
        if (c == QLatin1Char('\n')) {
            // Lines of Chinese run on without a space; words of English do not.
            const bool han = (!read.isEmpty() && read.back().script() == QChar::Script_Han)
                             || (i + 1 < caption.size() && caption.at(i + 1).script() == QChar::Script_Han);
            if (!han)
                read += QLatin1Char(' ');
            continue;
        }
        read += c;
    }
    read = read.simplified();
    while (read.endsWith(QLatin1Char(':')) || read.endsWith(QChar(0xFF1A)))
        read.chop(1);
    return read.trimmed();
}

void nameAfterLabel(QWidget *field, QLabel *label)
{
    label->setBuddy(field);
    nameAfter(field, label->text());
}

void nameFieldsAfterLabels(QWidget *window)
{
    // The window's own controls; a window it owns (the History window) names
    // its own.
    const auto own = [window](const QWidget *w) { return w->window() == window; };
    for (QLabel *label : window->findChildren<QLabel *>()) {
        const QString name = label->objectName();
        if (!own(label) || !name.endsWith(QLatin1String("Label")) || !label->parentWidget())
            continue;
        const QString stem = name.chopped(5);
        for (const char *suffix : {"Text", "Edit"}) {
            auto *field = label->parentWidget()->findChild<QWidget *>(stem + QLatin1String(suffix), Qt::FindDirectChildrenOnly);
            if (field && showsValue(field) && mayBeNamed(field))
                nameAfterLabel(field, label);
        }
    }
    for (QGroupBox *frame : window->findChildren<QGroupBox *>()) {
        if (!own(frame) || frame->title().isEmpty())
            continue;
        QWidget *only = nullptr;
        int count = 0;
        for (QWidget *w : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (showsValue(w) && !w->isHidden() && ++count == 1)
                only = w;
        if (count == 1 && mayBeNamed(only))
            nameAfter(only, frame->title());
    }
    // A list of values is labelled by the heading of its values.
    for (QTableWidget *table : window->findChildren<QTableWidget *>()) {
        const int last = table->columnCount() - 1;
        if (own(table) && last >= 0 && table->horizontalHeaderItem(last) && mayBeNamed(table))
            nameAfter(table, table->horizontalHeaderItem(last)->text());
    }
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, int(role));
}

void installInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Accessibility
