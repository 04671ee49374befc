/*
 * Turns each call into one transfer dialog on the stack: the order gets its mode, port and
 * station, then its items, and runs modally, so the call returns only once the dialog has ended.
 * Each run goes through runTransfer, which keeps the ending in m_lastEnd before the caller reduces
 * the outcome to a bool or an empty optional. Between calls the session holds only the owner, the
 * address and that ending.
 */
#include "device_session.h"

#include "modal_dialog.h"
#include "mywrite.h"
#include "register_map.h"

#include <algorithm>

DeviceSession::DeviceSession(QWidget *owner, quint16 portNumber, qint16 stationAddress)
    : m_owner(owner)
    , m_portNumber(portNumber)
    , m_stationAddress(stationAddress)
{
}

namespace {

// A transfer of this session's device, items not yet added.
void address(MyWrite &transfer, quint16 portNumber, qint16 stationAddress, qint16 mode)
{
    transfer.mode = mode;
    transfer.portNumber = portNumber;
    transfer.stationAddress = stationAddress;
}

void addWrites(MyWrite &transfer, std::span<const RegisterWrite> writes)
{
    for (const RegisterWrite &w : writes)
        transfer.AddItem(w.registerNumber, w.value);
}

} // namespace

// The next run overwrites m_lastEnd, so a caller must look at it before starting another transfer;
// it is mutable because the calls are const.
int DeviceSession::runTransfer(MyWrite &transfer) const
{
    const int result = RunModal(transfer);
    m_lastEnd = transfer.ended;
    return result;
}

std::optional<RegisterValues> DeviceSession::Read(std::span<const qint16> registers, const ReadOptions &options) const
{
    MyWrite transfer(m_owner);
    address(transfer, m_portNumber, m_stationAddress, TransferMode::Read);
    transfer.objectId = options.objectId;
    transfer.completionMessage = options.completionMessage;
    for (const qint16 reg : registers)
        transfer.AddItem(reg);
    // A count of 0 or less still reads once. The items stay in the order between runs and the
    // values are overwritten, so of two runs the second's are returned.
    for (int run = 0; run < std::max(1, options.runs); ++run)
        if (runTransfer(transfer) != QDialog::Accepted)
            return std::nullopt;
    return RegisterValues(transfer.values.begin(), transfer.values.begin() + transfer.itemCount);
}

bool DeviceSession::WriteAndVerify(std::span<const RegisterWrite> writes, quint16 objectId) const
{
    MyWrite transfer(m_owner);
    address(transfer, m_portNumber, m_stationAddress, TransferMode::WriteAndVerify);
    transfer.objectId = objectId;
    addWrites(transfer, writes);
    return runTransfer(transfer) == QDialog::Accepted;
}

bool DeviceSession::Write(std::span<const RegisterWrite> writes) const
{
    MyWrite transfer(m_owner);
    address(transfer, m_portNumber, m_stationAddress, TransferMode::Write);
    addWrites(transfer, writes);
    return runTransfer(transfer) == QDialog::Accepted;
}

bool DeviceSession::SetClock() const
{
    MyWrite transfer(m_owner);
    address(transfer, m_portNumber, m_stationAddress, TransferMode::Clock);
    // Ordered as count 1 with no item; the count is not used by the clock.
    transfer.itemCount = 1;
    return runTransfer(transfer) == QDialog::Accepted;
}

bool DeviceSession::SendCommand(qint16 commandValue) const
{
    // The span covers this one local, which outlives it because Write copies the value into the
    // order.
    const RegisterWrite command{Register::Command, commandValue};
    return Write({&command, 1});
}
