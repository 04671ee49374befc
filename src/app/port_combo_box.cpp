#include "port_combo_box.h"

#include "serial_port_resolver.h"
#include "stable_port_names.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The role of an entry's parts in the list's items.
constexpr int kEntryRole = Qt::UserRole + 1;
// Fewer characters of a path than this say nothing of it.
constexpr int kShortestPath = 6;

} // namespace

QString PortEntry::text() const
{
    return PortComboBox::entryText(portNumber, systemPath, description, stableName);
}

QString PortEntry::shortened(const QFontMetrics &metrics, int width) const
{
    const QString whole = text();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const QString withoutStableName = PortComboBox::entryText(portNumber, systemPath, description);
    if (metrics.horizontalAdvance(withoutStableName) <= width)
        return withoutStableName;
    // "COM1  /tmp/…/bus (command line)": the path gives what room is left.
    const QString port = QStringLiteral("COM%1").arg(portNumber);
    if (!systemPath.isEmpty() && systemPath != port) {
        const QString head = port + QStringLiteral("  ");
        const QString tail = description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description);
        const int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
        if (room >= metrics.horizontalAdvance(systemPath.left(kShortestPath)))
            return head + metrics.elidedText(systemPath, Qt::ElideMiddle, room) + tail;
    }
    return metrics.elidedText(withoutStableName, Qt::ElideRight, width);
}

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // A list below the field, fifteen entries high. The styles that drop a
    // combo box's list over it (Fusion's, for one) make it as high as all
    // fifty entries, up to the screen's height, unless told otherwise.
    setMaxVisibleItems(kVisibleEntries);
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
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
        const PortEntry parts{n, entry.systemPath, entry.description, stableNames.stableNameOf(entry.systemPath)};
        const QString text = parts.text();
        if (fill)
            addItem(text);
        else
            setItemText(i, text);
        setItemData(i, text, Qt::ToolTipRole);
        setItemData(i, QVariant::fromValue(parts), kEntryRole);
    }
    setCurrentIndex(fill ? -1 : selected);
}

void PortComboBox::showPopup()
{
    refreshEntries();
    // The entries are wider than the field: the list shows them whole.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
    QComboBox::showPopup();
}

int PortComboBox::textRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label is drawn a pixel in from each side of the edit field.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString PortComboBox::shownText() const
{
    const QVariant parts = currentIndex() >= 0 ? itemData(currentIndex(), kEntryRole) : QVariant();
    if (!parts.canConvert<PortEntry>())
        return fontMetrics().elidedText(currentText(), Qt::ElideRight, textRoom());
    return parts.value<PortEntry>().shortened(fontMetrics(), textRoom());
}

void PortComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, with the chosen entry shortened to fit.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
