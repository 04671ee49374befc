#include "fault_record.h"

#include "sim_random.h"

void FaultRecord::fillHistory(SimRandom &random)
{
    clear();
    // Codes that a device in the field collects over the years: overload,
    // battery low, grid trouble, temperature; the charger's PV faults.
    static constexpr quint16 inverterCodes[] = {4, 10, 6, 4, 9, 12, 3, 10, 5, 4};
    static constexpr quint16 mpptCodes[] = {33, 34, 31, 35, 32, 34};
    const int inverterFaults = random.between(2, 14);
    for (int i = 0; i < inverterFaults; ++i) {
        const quint16 code = inverterCodes[random.between(0, int(std::size(inverterCodes)) - 1)];
        const Snapshot values = {
            quint16(0x0108 | random.between(0, 1)),  // status word at the fault
            quint16(random.between(215, 235)),       // output voltage
            quint16(random.between(20, 260)),        // output current, 0.1 A
            quint16(random.between(370, 395)),       // DC bus voltage
            quint16(random.between(0, 1) ? random.between(215, 240) : 0), // grid voltage
            quint16(random.between(440, 545)),       // battery voltage, 0.1 V
            quint16(random.between(300, 950)),       // inverter PWM
            quint16(random.between(200, 900)),       // boost PWM
            quint16(random.between(30, 75)),         // temperature
        };
        record(Half::Inverter, code, values);
    }
    const int mpptFaults = random.between(0, 5);
    for (int i = 0; i < mpptFaults; ++i) {
        const quint16 code = mpptCodes[random.between(0, int(std::size(mpptCodes)) - 1)];
        const Snapshot values = {
            quint16(random.between(0, 0x0053)),      // charger status bits
            quint16(random.between(1800, 4200)),     // PV voltage, 0.1 V
            0,                                       // reserved
            quint16(random.between(470, 575)),       // battery voltage, 0.1 V
            quint16(random.between(0, 85)),          // charge current, A
            quint16(random.between(100, 900)),       // up PWM
            quint16(random.between(100, 900)),       // down PWM
            quint16(random.between(0, 900)),         // inverter PWM
            quint16(random.between(28, 80)),         // temperature
        };
        record(Half::Mppt, code, values);
    }
}

void FaultRecord::record(Half half, quint16 code, const Snapshot &values)
{
    const size_t base = size_t(half);
    // Older codes move one place down; the oldest falls off.
    for (size_t i = 18; i > 10; --i)
        m_registers[base + i] = m_registers[base + i - 1];
    m_registers[base + 10] = m_registers[base];
    m_registers[base] = code;
    for (size_t i = 0; i < values.size(); ++i)
        m_registers[base + 1 + i] = values[i];
    if (m_registers[base + 19] < 0xFFFF)
        ++m_registers[base + 19];
}

void FaultRecord::clear()
{
    m_registers.fill(0);
}
