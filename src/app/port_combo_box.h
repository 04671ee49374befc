#pragma once

#include "serial_port_resolver.h"

#include <QComboBox>
#include <QMap>

class QFontMetrics;

// The port list: COM1 to COM50, each with the device it leads to and, for a
// USB adapter, its stable name under /dev/serial/by-id. The devices are
// looked up afresh whenever the list drops down, so an adapter plugged in
// while the dialog is open shows up.
//
// The field is narrower than most entries: it shows the chosen one
// shortened to fit (PortEntry::shortened), the list below shows each whole,
// fifteen at a time.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kPortCount = SerialPortResolver::kPortCount;
    static constexpr int kVisibleEntries = 15;

    explicit PortComboBox(QWidget *parent = nullptr);
    void refreshEntries();
    void showPopup() override;

    // Gateway addresses being edited in the dialog, shown in place of the
    // ports they stand for (a port given on the command line keeps its path).
    void setGateways(const QMap<int, QString> &gateways);

    static QString entryText(int portNumber, const QString &systemPath, const QString &description,
                             const QString &stableName = QString());

    // The chosen entry as the field shows it, and the room the field has
    // for it.
    QString shownText() const;
    int textRoom() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMap<int, QString> m_gateways;
};

// One entry of the list, in its parts, and the longest form of it that fits
// a width: whole; without the stable name; with the path shortened in its
// middle, so that the port's number and what it is stay in sight; cut at
// the end as the last resort.
struct PortEntry
{
    int portNumber = 0;
    QString systemPath;
    QString description;
    QString stableName;

    QString text() const;
    QString shortened(const QFontMetrics &metrics, int width) const;
};
Q_DECLARE_METATYPE(PortEntry)
