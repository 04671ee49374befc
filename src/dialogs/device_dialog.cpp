#include "device_dialog.h"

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
    , m_devicesInUse(devices, inputs.deviceCount)
{
}

void DeviceDialog::fillDeviceSelector(QComboBox *selector) const
{
    const QSignalBlocker block(selector);
    selector->clear();
    for (int i = 0; i < m_devicesInUse.count(); ++i)
        selector->addItem(m_devicesInUse.nameAt(i));
    // An index outside the list leaves the selector empty.
    selector->setCurrentIndex(m_devicesInUse.contains(m_inputs.selectedIndex) ? m_inputs.selectedIndex : -1);
}

std::optional<qint16> DeviceDialog::stationOf(const QComboBox *selector) const
{
    return m_devicesInUse.stationAt(selector->currentIndex());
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
