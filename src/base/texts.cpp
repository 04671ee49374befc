// This file is UTF-8. The texts hold full-width punctuation (U+FF1A "：",
// U+FF01 "！", U+FF02 "＂", U+FF1B "；", U+2026 "…") and CJK characters;
// QStringLiteral turns them into UTF-16 at compile time (Qt passes /utf-8 to
// MSVC, GCC and Clang read UTF-8 by default).
#include "texts.h"

namespace {

TextSet BuildTextSet()
{
    TextSet t;

    t.faultNames = {
        QStringLiteral("NONE"),
        QStringLiteral("Behind Module Short - Circuit"),
        QStringLiteral("Front Module Short - Circuit"),
        QStringLiteral("Output Over Current"),
        QStringLiteral("Output Over Load"),
        QStringLiteral("Output Current Limited"),
        QStringLiteral("Grid Over Voltage"),
        QStringLiteral("Front Limited Voltage"),
        QStringLiteral("Low Low Voltage"),
        QStringLiteral("Over Temperature"),
        QStringLiteral("Battery Low Voltage"),
        QStringLiteral("Battery High Voltage"),
        QStringLiteral("Synchronization Failure"),
        QStringLiteral("BUS Over Voltage"),
        QStringLiteral("EPP Fault"),
        QStringLiteral("Grid Sampling being overrun"),
        QStringLiteral("Grid Sampling negative overrun"),
        QStringLiteral("Grid Sampling bias midpoint"),
        QStringLiteral("Output Sampling bias midpoint"),
        QStringLiteral("Configuration Fault"),
        QStringLiteral("Master CAN Conflict"),
        QStringLiteral("Slave CAN Delay"),
        QStringLiteral("Hardware Lock"),
        QStringLiteral("Output Cable connect wrong"),
        QStringLiteral("Unknow24"),
        QStringLiteral("Unknow25"),
        QStringLiteral("Unknow26"),
        QStringLiteral("Unknow27"),
        QStringLiteral("Unknow28"),
        QStringLiteral("Unknow29"),
        QStringLiteral("Module Short - Circuit"),
        QStringLiteral("Charging Over Current"),
        QStringLiteral("PV Panel Over Current"),
        QStringLiteral("PV Panel Over Voltage"),
        QStringLiteral("Battery Low Voltage"),
        QStringLiteral("MPPT Over Temperature"),
        QStringLiteral("High Temperature"),
        QStringLiteral("Hardware Blockade"),
    };

    t.recordNames = {
        QStringLiteral("Latest"),   QStringLiteral("Former 1"), QStringLiteral("Former 2"),
        QStringLiteral("Former 3"), QStringLiteral("Former 4"), QStringLiteral("Former 5"),
        QStringLiteral("Former 6"), QStringLiteral("Former 7"), QStringLiteral("Former 8"),
        QStringLiteral("Oldest"),
    };
    t.inverterRecordValueNames = {
        QStringLiteral("Status"),   QStringLiteral("Out Vol"),   QStringLiteral("Out Cur"),
        QStringLiteral("BUS Vol"),  QStringLiteral("Grid Vol"),  QStringLiteral("Bat Vol"),
        QStringLiteral("INV PWM"),  QStringLiteral("Boost PWM"), QStringLiteral("Temperature"),
    };
    t.mpptRecordValueNames = {
        QStringLiteral("Status"),   QStringLiteral("PV Vol"),   QStringLiteral("Reserver"),
        QStringLiteral("Bat Vol"),  QStringLiteral("Charge C"), QStringLiteral("Up PWM"),
        QStringLiteral("Down PWM"), QStringLiteral("INV PWM"),  QStringLiteral("Temperature"),
    };

    // Write-and-verify and plain write share a caption.
    t.transferPhaseNames = {
        QStringLiteral("Writing Data"), QStringLiteral("Writing Data"),
        QStringLiteral("Reading Data"), QStringLiteral("Connect"),
        QStringLiteral("Timing"),
    };

    t.batteryTypeNames = {
        QStringLiteral("Lead - acid Battery"),
        QStringLiteral("Nickel - cadmium Battery"),
        QStringLiteral("Nickel Hydride Battery"),
        QStringLiteral("Lithium Battery"),
    };
    t.screenLanguageNames = {QStringLiteral("English"), QStringLiteral("中文")};

    t.addressChangeInstructionLines = {
        QStringLiteral("1:If the device station name has been set to %d, please click ＂Cancel＂to exit；\n"),
        QStringLiteral("2:If paragraph 1 does not meet the requirements : \n"),
        QStringLiteral("  1)The device RS485 connected to the computer alone;\n"),
        QStringLiteral("  2)Do not parallel any others device on RS485 bus;\n"),
        QStringLiteral("  3)Ensure that the device has been in operation for the power - on state;\n"),
        QStringLiteral("  4)Click OK button;\n"),
        QStringLiteral("  5)Wait for write operation finish;\n"),
        QStringLiteral("  6)After shutdown and restart.\n"),
    };

    // Shown by several windows.
    t.portSelect = QStringLiteral("Port Select");
    t.gatewayLabel = QStringLiteral("Gateway");
    t.gatewayHint = QStringLiteral("tcp://HOST:PORT");
    t.gatewayTip = QStringLiteral("The address of an RS485 gateway this COM number stands for, as tcp://HOST:PORT.\nLeave it empty to use the serial port.");
    t.gatewayAddressInvalid = QStringLiteral("\"%1\" is not a gateway address.\nEnter it as tcp://HOST:PORT (for example tcp://192.168.1.50:8899), or leave the field empty to use the serial port.");
    t.portSettingsNotSaved = QStringLiteral("The port settings could not be saved to %1.\nThey apply until the program ends.");
    t.configFileNotSaved = QStringLiteral("The settings could not be saved to %1.\nThey apply until the program ends.");
    t.portBusy = QStringLiteral("Port is being used by other processes, please check!");
    t.configFileTooLarge = QStringLiteral("%1 is larger than a configuration file can be, so it was not read.\n"
                                          "It is kept as it is: the device list is empty, and nothing is saved "
                                          "until the file is moved away.");
    t.portLost = QStringLiteral("Port lost");
    t.noReply = QStringLiteral("No reply");
    t.deviceRefuses = QStringLiteral("Exception %1");
    t.broadcastMark = QStringLiteral("Broadcast address");
    t.commandNotSent = QStringLiteral("Command not sent: %1");
    t.commandNotConfirmed = QStringLiteral("Command sent, not confirmed: %1");
    t.commandNoDevice = QStringLiteral("no device is selected.");
    t.commandBroadcast = QStringLiteral("station 0 is the broadcast address.");
    t.commandOtherDevice = QStringLiteral("another device was selected.");
    t.commandNoPort = QStringLiteral("the port is not connected.");
    t.commandPortClosed = QStringLiteral("a window that asks the devices itself was opened.");
    t.commandNoAnswer = QStringLiteral("the device did not answer in time.");
    t.commandRefused = QStringLiteral("the device refused it (exception %1).");
    t.linkStatusLine = QStringLiteral("Replies %1   Timeouts %2   CRC/framing %3   Exceptions %4   Median %5");
    t.linkMedianMs = QStringLiteral("%1 ms");
    t.linkNoMedian = QStringLiteral("–");
    t.linkWaitingTime = QStringLiteral("   Waiting %1 s");
    t.linkStatusToolTip = QStringLiteral("Counted since this device was selected.\n"
                                         "Timeouts: requests given up unanswered after %1 ms "
                                         "(longer for a device whose answers take longer: the line then shows "
                                         "its waiting time).\n"
                                         "CRC/framing: frames rejected as no valid answer.\n"
                                         "Median: from request sent to answer received, over the last minute.");
    t.broadcastAddress = QStringLiteral("Station address 0 is the broadcast address, not a device address: "
                                        "this device is not polled and nothing is sent to it. Give it its own "
                                        "address with \"Add editing device\".");
    t.configFileSetAside = QStringLiteral("%1 could not be read. It was kept as %2, and the default device is used.");
    t.portNoPermission = QStringLiteral("No permission to open the port: join the \"dialout\" group, then log in again.");
    t.portMissing = QStringLiteral("There is no port %1: check that the adapter is plugged in, or choose another port.");
    t.configFileKept = QStringLiteral("%1 cannot be read, and it could not be moved to %2.\n"
                                      "It is kept as it is: the default device is used, and nothing is saved "
                                      "until the file is repaired or moved away.");
    t.dataFolderUnusable = QStringLiteral("%1 cannot be created or used as the working folder, "
                                          "so there is no place for QMV_USE.INI.");
    t.communicationFailure = QStringLiteral("Communication failure, check the cable or device！");
    t.selectDevice = QStringLiteral("Select device");
    t.selectColumn = QStringLiteral("Select");
    t.diagnosticWarning = QStringLiteral(
        "Hello!This page is only for skilled diagnosis\n"
        "of fault, non - professional do not know necessary.");
    t.faultCodeValuePrefix = QStringLiteral("Value：");
    t.celsiusUnit = QStringLiteral("℃");
    t.fahrenheitUnit = QStringLiteral("℉");

    // Main window.
    t.addEditDevices = QStringLiteral("Add editing\n device");
    t.deviceSelectorGroup = QStringLiteral("Seclet Device");
    t.editDevice = QStringLiteral("Edit Device");
    t.commandRun = QStringLiteral("Running");
    t.commandForcedShutdown = QStringLiteral("Forced\nShutdown");
    t.commandFaultReset = QStringLiteral("Fault Reset");
    t.commandMute = QStringLiteral("Mute");
    t.commandUnmute = QStringLiteral("Unmute");
    t.more = QStringLiteral("More");
    t.statusGroup = QStringLiteral("Status");
    t.mainsInput = QStringLiteral("Mains Input");
    t.frequencyQualified = QStringLiteral("Frequency Qualified");
    t.phaseLocking = QStringLiteral("Phase Locking");
    t.relay = QStringLiteral("Relay");
    t.mainsCharging = QStringLiteral("Mains Charging");
    t.forcedShutdown = QStringLiteral("Forced Shutdown");
    t.boostWork = QStringLiteral("Boost work");
    t.inverterWorking = QStringLiteral("Inverter working");
    t.mpptCharging = QStringLiteral("MPPT Charging");
    t.inverterFault = QStringLiteral("Inverter\nFault");
    t.inverterWarning = QStringLiteral("Inverter\nWarning");
    t.mpptFault = QStringLiteral("MPPT\nFault");
    t.mpptWarning = QStringLiteral("MPPT\nWarning");
    t.multipleSites = QStringLiteral("Multiple\nsites");

    t.statusHave = QStringLiteral("Have");
    t.statusNone = QStringLiteral("None");
    t.statusPass = QStringLiteral("PASS");
    t.statusError = QStringLiteral("ERROR");
    t.statusLock = QStringLiteral("LOCK");
    t.statusPull = QStringLiteral("Pull");
    t.statusFreed = QStringLiteral("Freed");
    t.statusCharging = QStringLiteral("CHARGING");
    t.statusOn = QStringLiteral("ON");
    t.statusOff = QStringLiteral("OFF");

    // Connection dialog.
    t.connecting = QStringLiteral("Connecting……");
    t.finished = QStringLiteral("Finished！");
    t.writeVerifyFailed = QStringLiteral(
        "Writing %d data %d error, read as %d, point:If the password was locked or "
        "other parameter, such as 'upper limit', 'limit'");

    // Device list editor.
    t.tooManyDevices = QStringLiteral("Too many devices");
    t.deviceNameColumn = QStringLiteral("Device Name");
    t.stationAddressColumn = QStringLiteral("Station Address");
    t.duplicateDeviceName = QStringLiteral("Repeat with%ddevice name");
    t.duplicateStationAddress = QStringLiteral("Repeat with%dstation address");
    t.entryTooLong = QStringLiteral("Enter no more than %1 characters.");
    t.entryNotAByte = QStringLiteral("Enter an integer between 0 and 255.");
    t.entryOutOfRange = QStringLiteral("Enter an integer between %1 and %2.");

    // Parameter settings.
    t.alarmOff = QStringLiteral("Alarm Off");
    t.backLightKeepOn = QStringLiteral("Back Light Keep ON");
    t.prioritySolar = QStringLiteral("Solar");
    t.priorityGrid = QStringLiteral("Grid");
    t.priorityGroup = QStringLiteral("Optional");
    t.batteryType = QStringLiteral("Battery Type");
    t.frequencyStandard = QStringLiteral("Frequency Standard");
    t.screenTemperatureUnit = QStringLiteral("Screen Temperature Unit");
    t.shieldedMainsCharging = QStringLiteral("Shielded mains charging");
    t.ratedVoltage = QStringLiteral("Rated Voltage");
    t.screenLanguage = QStringLiteral("Screen Language");
    t.outputLineSelect = QStringLiteral("Series - parallel mode output line select");
    t.parallelModeOutputLine = QStringLiteral("Parallel mode Output Line");
    t.seriesModeOutputLine = QStringLiteral("Series mode output line");
    t.roleMaster = QStringLiteral("Master");
    t.roleSlave = QStringLiteral("Slave");
    t.roleSlavePhaseB = QStringLiteral("Slave phase B");
    t.roleSlavePhaseC = QStringLiteral("Slave Phase C");
    t.writeParameters = QStringLiteral("Writing parameter");
    t.timeCorrection = QStringLiteral("Time correction");
    t.parametersUnchanged =
        QStringLiteral("Parameter withour making any change, no need to write！");
    t.dangerousOperation = QStringLiteral(
        "You are doing dangerous operation, if confirmed, please press'OK', after shutdown "
        "check the wiring and network parameters are correct, and restart, or'Cancel'to return");

    // Multi-site overview.
    t.inverterOutputPowerCaption = QStringLiteral("The Inverter Output Power");
    t.solarPowerCaption = QStringLiteral("The solar generating capacity power");
    t.scaleGroup = QStringLiteral("Absolutely REF");
    t.scaleToRatedPower = QStringLiteral("Devece\nrated\npower");
    t.scaleToMaximum = QStringLiteral("The\nmaximum");
    t.insertRemoveDevice = QStringLiteral("Inset Or\nRemove\nDevice");
    t.onlyOneDevice = QStringLiteral(
        "Only one device, in the main interface window first, please click on "
        "\"add/remove device\", and then add device");

    // Multi-site device selection.
    t.availableDevicesColumn = QStringLiteral("You can add the device");
    t.usedDevicesColumn = QStringLiteral("The device has been used");
    t.tooManySites = QStringLiteral("Add project should not be more than");

    return t;
}

} // namespace

const TextSet &Texts()
{
    static const TextSet texts = BuildTextSet();
    return texts;
}

QString FillNumbers(const QString &tmpl, std::initializer_list<int> numbers)
{
    static const QString placeholder = QStringLiteral("%d");
    QString out;
    out.reserve(tmpl.size() + 8 * int(numbers.size()));
    auto next = numbers.begin();
    qsizetype from = 0;
    while (next != numbers.end()) {
        const qsizetype at = tmpl.indexOf(placeholder, from);
        if (at < 0)
            break;
        out += QStringView(tmpl).mid(from, at - from);
        out += QString::number(*next++);
        from = at + placeholder.size();
    }
    out += QStringView(tmpl).mid(from);
    return out;
}

QString FaultCodeText(quint16 code)
{
    const auto signedCode = static_cast<qint16>(code);
    const TextSet &texts = Texts();
    if (signedCode >= 0 && signedCode < TextSet::kFaultCount)
        return texts.faultNames[static_cast<size_t>(signedCode)];
    return texts.faultCodeValuePrefix + FormatValue(signedCode, 0);
}

QString FormatValue(qint16 value, int decimals, QChar unit)
{
    decimals = qBound(0, decimals, 3);
    // Widen first: the magnitude of -32768 does not fit in 16 bits.
    const qint32 wide = value;
    const qint32 magnitude = wide < 0 ? -wide : wide;
    qint32 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    QString text;
    if (wide < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / scale);
    if (decimals > 0) {
        text += QLatin1Char('.');
        text += QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    }
    if (!unit.isNull())
        text += unit;
    return text;
}

qint16 PowerClass(qint32 watts)
{
    constexpr qint32 kStep = 500;
    constexpr qint32 kTop = 8000;
    if (watts <= 0)
        return 0;
    if (watts >= kTop)
        return kTop;
    return static_cast<qint16>(watts / kStep * kStep);
}
