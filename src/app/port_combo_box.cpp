#include "port_combo_box.h"

#include "serial_port_resolver.h"

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    refreshEntries();
}

QString PortComboBox::entryText(int portNumber, const QString &systemPath, const QString &description)
{
    QString text = QStringLiteral("COM%1").arg(portNumber);
    if (!systemPath.isEmpty() && systemPath != text)
        text += QStringLiteral("  %1").arg(systemPath);
    if (!description.isEmpty())
        text += QStringLiteral(" (%1)").arg(description);
    return text;
}

void PortComboBox::refreshEntries()
{
    const QList<SerialPortResolver::Entry> entries = SerialPortResolver::resolveAll(kPortCount);
    const int selected = currentIndex();
    const bool fill = count() != kPortCount;
    for (int i = 0; i < kPortCount; ++i) {
        const QString text = entryText(i + 1, entries[i].systemPath, entries[i].description);
        if (fill)
            addItem(text);
        else
            setItemText(i, text);
    }
    setCurrentIndex(fill ? -1 : selected);
}

void PortComboBox::showPopup()
{
    refreshEntries();
    QComboBox::showPopup();
}
