#pragma once

// What an assistive technology hears of a window's value controls, through
// Qt's accessibility interfaces as AT-SPI reads them: every control that
// shows a value (edit boxes and read-only fields, combos, spin boxes,
// sliders, charts, tables, lists, progress bars) needs a name of its own, or
// a screen reader says "edit" or repeats its frame's title for each of them.
// A combo box named only by its current text (what Qt on Unix reads for
// one without a name) counts as unnamed.
//
//   const QStringList faults = AccessibleNames::faults(window);
//   QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

#include <QAccessible>
#include <QHash>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace AccessibleNames {

inline bool showsValue(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::Chart:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

inline QString describe(const QAccessibleInterface &control)
{
    const QObject *object = control.object();
    const QString name = object && !object->objectName().isEmpty() ? object->objectName() : QStringLiteral("<unnamed>");
    const QString kind = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    return QStringLiteral("%1 (%2)").arg(name, kind);
}

// The shown value controls under the interface, by name; a value control's
// own parts (a combo's list, a table's cells) are not walked.
inline void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &controls)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        if (showsValue(child->role()))
            controls.append(child);
        else
            collect(child, controls);
    }
}

// One line per shown value control without a name, and per name that two
// or more of them share.
inline QStringList faultsOnShownPage(QWidget &window)
{
    QStringList faults;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    if (!root)
        return {QStringLiteral("the window has no accessible interface")};
    QList<QAccessibleInterface *> controls;
    collect(root, controls);
    QHash<QString, QStringList> byName;
    for (QAccessibleInterface *control : controls) {
        const QString name = control->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            faults << QStringLiteral("no name: %1").arg(describe(*control));
        // What Qt on Unix reads for a combo box without a name of its own.
        else if (control->role() == QAccessible::ComboBox && name == control->text(QAccessible::Value).trimmed())
            faults << QStringLiteral("named only by its current text \"%1\": %2").arg(name, describe(*control));
        else
            byName[name] << describe(*control);
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("\"%1\" names %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    faults.sort();
    return faults;
}

// As above, on every page of the window's tabs in turn, and the window's
// own name.
inline QStringList faults(QWidget &window)
{
    QStringList all;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    if (root && root->text(QAccessible::Name).trimmed().isEmpty())
        all << QStringLiteral("the window has no name");
    QStringList seen = faultsOnShownPage(window);
    all << seen;
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            for (const QString &fault : faultsOnShownPage(window)) {
                if (seen.contains(fault))
                    continue;
                seen << fault;
                all << tabs->tabText(i) + QStringLiteral(": ") + fault;
            }
        }
        tabs->setCurrentIndex(shown);
    }
    return all;
}

} // namespace AccessibleNames
