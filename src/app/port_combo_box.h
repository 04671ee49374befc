#pragma once

#include "serial_port_resolver.h"

#include <QComboBox>
#include <QMap>

// The port list: COM1 to COM50, each with the device it leads to and, for a
// USB adapter, its stable name under /dev/serial/by-id. The devices are
// looked up afresh whenever the list drops down, so an adapter plugged in
// while the dialog is open shows up.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kPortCount = SerialPortResolver::kPortCount;

    explicit PortComboBox(QWidget *parent = nullptr);
    void refreshEntries();
    void showPopup() override;

    // Gateway addresses being edited in the dialog, shown in place of the
    // ports they stand for (a port given on the command line keeps its path).
    void setGateways(const QMap<int, QString> &gateways);

    static QString entryText(int portNumber, const QString &systemPath, const QString &description,
                             const QString &stableName = QString());

private:
    QMap<int, QString> m_gateways;
};
