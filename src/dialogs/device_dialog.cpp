#include "device_dialog.h"

#include "device_table.h"
#include "texts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalBlocker>

namespace {

constexpr int kNoticeLineHeight = 20;

} // namespace

DeviceDialog::DeviceDialog(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : ModalDialog(parent)
    , m_devices(devices)
    , m_inputs(inputs)
{
}

QWidget *DeviceDialog::control(int controlId) const
{
    return m_controls.value(controlId);
}

void DeviceDialog::indexControls()
{
    m_controls.clear();
    for (QWidget *w : findChildren<QWidget *>()) {
        const QVariant id = w->property("controlId");
        if (id.isValid() && id.toInt() != -1 && !m_controls.contains(id.toInt()))
            m_controls.insert(id.toInt(), w);
    }
}

void DeviceDialog::placeOverOwner()
{
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

void DeviceDialog::fillDeviceSelector(QComboBox *selector) const
{
    const QSignalBlocker block(selector);
    selector->clear();
    const int count = qBound(0, int(m_inputs.deviceCount), DeviceTable::kCapacity);
    for (int i = 0; i < count; ++i)
        selector->addItem(m_devices[i].name);
    // An index outside the list leaves the selector empty.
    selector->setCurrentIndex(m_inputs.selectedIndex < count ? m_inputs.selectedIndex : -1);
}

std::optional<qint16> DeviceDialog::stationOf(const QComboBox *selector) const
{
    return DeviceStation(m_devices, m_inputs.deviceCount, selector->currentIndex());
}

std::optional<qint16> DeviceStation(const DeviceTable &devices, qint16 deviceCount, int index)
{
    if (index < 0 || index >= deviceCount || index >= DeviceTable::kCapacity)
        return std::nullopt;
    return devices[index].stationAddress;
}

void ShowDiagnosticNotice(QLabel *notice)
{
    notice->setText(Texts().diagnosticWarning);

    // The height is that of a whole line (ascent plus descent), so take the
    // largest pixel size whose lines fit in it with whatever face stands in
    // for Arial here.
    QFont font = notice->font();
    font.setFamily(QStringLiteral("Arial"));
    int pixelSize = kNoticeLineHeight;
    font.setPixelSize(pixelSize);
    while (pixelSize > 8 && QFontMetrics(font).height() > kNoticeLineHeight)
        font.setPixelSize(--pixelSize);
    notice->setFont(font);

    QPalette palette = notice->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    notice->setPalette(palette);
    // No box of its own: the dialog's background shows through.
    notice->setAutoFillBackground(false);
    notice->update();
}
