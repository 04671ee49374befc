// The overview's device selection: the devices that can be added on the
// left, the devices shown in the overview on the right in their order,
// and buttons to move them across and reorder them. Adding a device reads
// its rated powers from it first; one whose powers cannot be read stays on
// the left.
#pragma once

#include "marked_list.h"
#include "modal_dialog.h"
#include "overview_selection.h"

#include <memory>

namespace Ui {
class IstRmvDLG;
}

class IstRmvDLG : public ModalDialog
{
    Q_OBJECT
public:
    IstRmvDLG(const OverviewSelection &selection, quint16 portNumber, QWidget *parent = nullptr);
    ~IstRmvDLG() override;

    void OnInitDialog() override;
    // After OK: the devices in use, in order, with their rated powers.
    const OverviewSelection &selection() const { return m_selection; }

    void AddUsedDevice();    // ">>"
    void RemoveUsedDevice(); // "<<"
    void MoveUp();
    void MoveDown();

private:
    void act(const QString &message);
    void FillUsedList();
    void FillAvailableList();

    std::unique_ptr<Ui::IstRmvDLG> m_ui;
    OverviewSelection m_selection;
    const quint16 m_portNumber;
    MarkedList *m_available = nullptr;
    MarkedList *m_used = nullptr;
};
