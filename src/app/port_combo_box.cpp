/*
 * Resolves what stands behind each port number and writes one line of text per row, where row i is
 * port i + 1. refreshEntries() does the work for the constructor, setGateways() and showPopup():
 * it looks up all ports, lets a gateway replace a port that has no override, and has entryText()
 * join the parts. The first call adds the rows; later calls rewrite their text in place, so the
 * selection survives.
 */
#include "port_combo_box.h"

#include "serial_port_resolver.h"
#include "stable_port_names.h"

#include <QAbstractItemView>
#include <QFileInfo>

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    refreshEntries();
}

QString PortComboBox::entryText(int portNumber, const QString &systemPath, const QString &description,
                                const QString &stableName)
{
    QString text = QStringLiteral("COM%1").arg(portNumber);
    // A part that would repeat an earlier one is left out: a path equal to the port name, or a
    // stable name equal to the path. Port 3 on /dev/ttyUSB0 described as "adapter" reads "COM3
    // /dev/ttyUSB0 (adapter)".
    if (!systemPath.isEmpty() && systemPath != text)
        text += QStringLiteral("  %1").arg(systemPath);
    if (!stableName.isEmpty() && stableName != systemPath)
        text += QStringLiteral("  by-id/%1").arg(QFileInfo(stableName).fileName());
    if (!description.isEmpty())
        text += QStringLiteral(" (%1)").arg(description);
    return text;
}

void PortComboBox::setGateways(const QMap<int, QString> &gateways)
{
    m_gateways = gateways;
    refreshEntries();
}

void PortComboBox::refreshEntries()
{
    // The dialog's gateways, not the ones in use, stand in for the ports.
    const QList<SerialPortResolver::Entry> entries = SerialPortResolver::resolveAll(kPortCount, SerialPortResolver::WithoutGateways);
    const StablePortNames stableNames = StablePortNames::read();
    const int selected = currentIndex();
    const bool fill = count() != kPortCount;
    for (int i = 0; i < kPortCount; ++i) {
        const int n = i + 1;
        SerialPortResolver::Entry entry = entries[i];
        if (!SerialPortResolver::hasOverride(n) && !m_gateways.value(n).isEmpty())
            entry = {m_gateways.value(n), tr("gateway")};
        const QString text = entryText(n, entry.systemPath, entry.description, stableNames.stableNameOf(entry.systemPath));
        if (fill)
            addItem(text);
        else
            setItemText(i, text);
        setItemData(i, text, Qt::ToolTipRole);
    }
    // Qt selects the first row when it is added to an empty box, so a fill ends with -1: no port
    // is chosen until someone sets one.
    setCurrentIndex(fill ? -1 : selected);
}

void PortComboBox::showPopup()
{
    refreshEntries();
    // The entries are wider than the field: the list shows them whole.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
    QComboBox::showPopup();
}
