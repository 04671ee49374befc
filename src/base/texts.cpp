// This file is UTF-8. The texts hold full-width punctuation (U+FF1A "：",
// U+FF01 "！", U+FF02 "＂", U+FF1B "；", U+2026 "…") and CJK characters;
// tr() reads its source texts as UTF-8 (Qt passes /utf-8 to MSVC, GCC and
// Clang read UTF-8 by default). Every text goes through the installed
// translators once, when the set is built; the names of the device screen's
// languages, the units and the address pattern are the same in every
// language and are not offered for translation.
#include "texts.h"

namespace {

// Gathers the wording the windows show and turns raw numbers into text. Texts() runs
// BuildTextSet() on its first call and hands the same constant set to later callers, so
// translators must be installed before that call. Two kinds of template live in the set: those
// with %d are made for FillNumbers(), those with %1 and up for QString::arg(). FaultCodeText()
// looks a code up in the set and falls back to FormatValue(); FormatValue() and PowerClass() use
// integer arithmetic only and touch no shared state.
TextSet BuildTextSet()
{
    // A field of TextSet that gets no assignment below stays a null string and shows as blank,
    // with no error from the compiler. The same goes for the tail of an array given too few
    // entries; too many entries do not compile.
    TextSet t;

    // The position is the fault code, from 0 "NONE" to 37 "Hardware Blockade", so an entry may be
    // reworded but not removed or moved. The entries for 24 to 29 hold their places so that
    // "Module Short - Circuit" stays at 30. "Battery Low Voltage" stands at 10 and at 34; both
    // share one translation because context and source text are equal.
    t.faultNames = {
        TextSet::tr("NONE"),
        TextSet::tr("Behind Module Short - Circuit"),
        TextSet::tr("Front Module Short - Circuit"),
        TextSet::tr("Output Over Current"),
        TextSet::tr("Output Over Load"),
        TextSet::tr("Output Current Limited"),
        TextSet::tr("Grid Over Voltage"),
        TextSet::tr("Front Limited Voltage"),
        TextSet::tr("Low Low Voltage"),
        TextSet::tr("Over Temperature"),
        TextSet::tr("Battery Low Voltage"),
        TextSet::tr("Battery High Voltage"),
        TextSet::tr("Synchronization Failure"),
        TextSet::tr("BUS Over Voltage"),
        TextSet::tr("EPP Fault"),
        TextSet::tr("Grid Sampling being overrun"),
        TextSet::tr("Grid Sampling negative overrun"),
        TextSet::tr("Grid Sampling bias midpoint"),
        TextSet::tr("Output Sampling bias midpoint"),
        TextSet::tr("Configuration Fault"),
        TextSet::tr("Master CAN Conflict"),
        TextSet::tr("Slave CAN Delay"),
        TextSet::tr("Hardware Lock"),
        TextSet::tr("Output Cable connect wrong"),
        TextSet::tr("Unknow24"),
        TextSet::tr("Unknow25"),
        TextSet::tr("Unknow26"),
        TextSet::tr("Unknow27"),
        TextSet::tr("Unknow28"),
        TextSet::tr("Unknow29"),
        TextSet::tr("Module Short - Circuit"),
        TextSet::tr("Charging Over Current"),
        TextSet::tr("PV Panel Over Current"),
        TextSet::tr("PV Panel Over Voltage"),
        TextSet::tr("Battery Low Voltage"),
        TextSet::tr("MPPT Over Temperature"),
        TextSet::tr("High Temperature"),
        TextSet::tr("Hardware Blockade"),
    };

    // Index 0 is the newest record and index 9 the oldest.
    t.recordNames = {
        TextSet::tr("Latest"),   TextSet::tr("Former 1"), TextSet::tr("Former 2"),
        TextSet::tr("Former 3"), TextSet::tr("Former 4"), TextSet::tr("Former 5"),
        TextSet::tr("Former 6"), TextSet::tr("Former 7"), TextSet::tr("Former 8"),
        TextSet::tr("Oldest"),
    };
    // The order differs from the MPPT list below: battery voltage is index 5 here and 3 there, INV
    // PWM is 6 here and 7 there. Only status (0) and temperature (8) share a place, so neither
    // list can label the other's values.
    t.inverterRecordValueNames = {
        TextSet::tr("Status"),   TextSet::tr("Out Vol"),   TextSet::tr("Out Cur"),
        TextSet::tr("BUS Vol"),  TextSet::tr("Grid Vol"),  TextSet::tr("Bat Vol"),
        TextSet::tr("INV PWM"),  TextSet::tr("Boost PWM"), TextSet::tr("Temperature"),
    };
    t.mpptRecordValueNames = {
        TextSet::tr("Status"),   TextSet::tr("PV Vol"),   TextSet::tr("Reserver"),
        TextSet::tr("Bat Vol"),  TextSet::tr("Charge C"), TextSet::tr("Up PWM"),
        TextSet::tr("Down PWM"), TextSet::tr("INV PWM"),  TextSet::tr("Temperature"),
    };

    // Write-and-verify and plain write share a caption.
    t.transferPhaseNames = {
        TextSet::tr("Writing Data"), TextSet::tr("Writing Data"),
        TextSet::tr("Reading Data"), TextSet::tr("Connect"),
        TextSet::tr("Timing"),
    };

    // The index is the register value, so these four may not be sorted or regrouped.
    t.batteryTypeNames = {
        TextSet::tr("Lead - acid Battery"),
        TextSet::tr("Nickel - cadmium Battery"),
        TextSet::tr("Nickel Hydride Battery"),
        TextSet::tr("Lithium Battery"),
    };
    t.screenLanguageNames = {QStringLiteral("English"), QStringLiteral("中文")};

    // Only the first line holds a %d, so a single number, the station address, is enough for
    // FillNumbers() even if the lines are joined first. The quotation marks in it are full-width
    // characters and need no escaping.
    t.addressChangeInstructionLines = {
        TextSet::tr("1:If the device station name has been set to %d, please click ＂Cancel＂to exit；\n"),
        TextSet::tr("2:If paragraph 1 does not meet the requirements : \n"),
        TextSet::tr("  1)The device RS485 connected to the computer alone;\n"),
        TextSet::tr("  2)Do not parallel any others device on RS485 bus;\n"),
        TextSet::tr("  3)Ensure that the device has been in operation for the power - on state;\n"),
        TextSet::tr("  4)Click OK button;\n"),
        TextSet::tr("  5)Wait for write operation finish;\n"),
        TextSet::tr("  6)After shutdown and restart.\n"),
    };

    // Shown by several windows.
    t.portSelect = TextSet::tr("&Port Select");
    t.gatewayLabel = TextSet::tr("Gateway");
    t.gatewayHint = QStringLiteral("tcp://HOST:PORT");
    t.gatewayTip = TextSet::tr("The address of an RS485 gateway this COM number stands for, as tcp://HOST:PORT.\nLeave it empty to use the serial port.");
    t.gatewayAddressInvalid = TextSet::tr("\"%1\" is not a gateway address.\nEnter it as tcp://HOST:PORT (for example tcp://192.168.1.50:8899), or leave the field empty to use the serial port.");
    t.portSettingsNotSaved = TextSet::tr("The port settings could not be saved to %1.\nThey apply until the program ends.");
    t.configFileNotSaved = TextSet::tr("The settings could not be saved to %1.\nThey apply until the program ends.");
    t.portBusy = TextSet::tr("Port is being used by other processes, please check!");
    // The adjacent literals are joined into one source text before tr() sees it. A translation is
    // found by the whole text, so changing a word, or the space at the end of a piece, loses the
    // existing translation.
    t.configFileTooLarge = TextSet::tr("%1 is larger than a configuration file can be, so it was not read.\n"
                                          "It is kept as it is: the device list is empty, and nothing is saved "
                                          "until the file is moved away.");
    t.portLost = TextSet::tr("Port lost");
    t.noReply = TextSet::tr("No reply");
    t.deviceRefuses = TextSet::tr("Exception %1");
    t.broadcastMark = TextSet::tr("Broadcast address");
    // The reasons below begin in lower case and end with a full stop because they finish this
    // sentence: "Command not sent: no device is selected."
    t.commandNotSent = TextSet::tr("Command not sent: %1");
    t.commandNotConfirmed = TextSet::tr("Command sent, not confirmed: %1");
    t.commandNoDevice = TextSet::tr("no device is selected.");
    t.commandBroadcast = TextSet::tr("station 0 is the broadcast address.");
    t.commandOtherDevice = TextSet::tr("another device was selected.");
    t.commandNoPort = TextSet::tr("the port is not connected.");
    t.commandPortClosed = TextSet::tr("a window that asks the devices itself was opened.");
    t.commandNoAnswer = TextSet::tr("the device did not answer in time.");
    // This reason has a %1 of its own for the exception code. Fill it before placing the reason in
    // one of the two sentences above, so that the two markers never meet in one string.
    t.commandRefused = TextSet::tr("the device refused it (exception %1).");
    // %5 takes finished text, not a bare number: 12 first goes through linkMedianMs to become "12
    // ms". Inserting "%1 ms" unfilled would add a second %1 to the line, and arg() replaces every
    // occurrence of the lowest marker at once.
    t.linkStatusLine = TextSet::tr("Replies %1   Timeouts %2   CRC/framing %3   Exceptions %4   Median %5");
    t.linkMedianMs = QStringLiteral("%1 ms");
    t.linkNoMedian = QStringLiteral("–");
    // The three leading spaces match the gaps between the fields of linkStatusLine, so this can be
    // appended to that line as it is.
    t.linkWaitingTime = TextSet::tr("   Waiting %1 s");
    t.linkStatusToolTip = TextSet::tr("Counted since this device was selected.\n"
                                         "Timeouts: requests given up unanswered after %1 ms "
                                         "(longer for a device whose answers take longer: the line then shows "
                                         "its waiting time).\n"
                                         "CRC/framing: frames rejected as no valid answer.\n"
                                         "Median: from request sent to answer received, over the last minute.");
    // The quoted name repeats the caption in addEditDevices, without its '&' and line break. If
    // that caption or its translation changes, this text has to follow.
    t.broadcastAddress = TextSet::tr("Station address 0 is the broadcast address, not a device address: "
                                        "this device is not polled and nothing is sent to it. Give it its own "
                                        "address with \"Add editing device\".");
    // Numbered markers let a translation name the two files in either order; %d templates do not
    // allow that.
    t.configFileSetAside = TextSet::tr("%1 could not be read. It was kept as %2, and the default device is used.");
    t.portNoPermission = TextSet::tr("No permission to open the port: join the \"dialout\" group, then log in again.");
    t.portMissing = TextSet::tr("There is no port %1: check that the adapter is plugged in, or choose another port.");
    t.configFileKept = TextSet::tr("%1 cannot be read, and it could not be moved to %2.\n"
                                      "It is kept as it is: the default device is used, and nothing is saved "
                                      "until the file is repaired or moved away.");
    t.dataFolderUnusable = TextSet::tr("%1 cannot be created or used as the working folder, "
                                          "so there is no place for QMV_USE.INI.");
    t.communicationFailure = TextSet::tr("Communication failure, check the cable or device！");
    t.selectDevice = TextSet::tr("Select device");
    t.selectColumn = TextSet::tr("Select");
    t.diagnosticWarning = TextSet::tr(
        "Hello!This page is only for skilled diagnosis\n"
        "of fault, non - professional do not know necessary.");
    // There is no space at the end: the number follows the full-width colon directly, as in
    // "Value：38".
    t.faultCodeValuePrefix = TextSet::tr("Value：");
    // The sign is one single character, not a degree sign followed by a letter, so it fits the one
    // QChar that FormatValue() takes as its unit. The Fahrenheit sign is the same.
    t.celsiusUnit = QStringLiteral("℃");
    t.fahrenheitUnit = QStringLiteral("℉");

    // Main window.
    t.addEditDevices = TextSet::tr("&Add editing\n device");
    t.deviceSelectorGroup = TextSet::tr("Seclet Device");
    t.editDevice = TextSet::tr("&Edit Device");
    t.commandRun = TextSet::tr("&Running");
    t.commandForcedShutdown = TextSet::tr("Forced\nShu&tdown");
    t.commandFaultReset = TextSet::tr("&Fault Reset");
    t.commandMute = TextSet::tr("&Mute");
    t.commandUnmute = TextSet::tr("Un&mute");
    t.more = TextSet::tr("M&ore");
    t.statusGroup = TextSet::tr("Status");
    t.mainsInput = TextSet::tr("Mains Input");
    t.frequencyQualified = TextSet::tr("Frequency Qualified");
    t.phaseLocking = TextSet::tr("Phase Locking");
    t.relay = TextSet::tr("Relay");
    t.mainsCharging = TextSet::tr("Mains Charging");
    // Kept apart from commandForcedShutdown: this one is a plain label, without the line break and
    // the shortcut mark.
    t.forcedShutdown = TextSet::tr("Forced Shutdown");
    t.boostWork = TextSet::tr("Boost work");
    t.inverterWorking = TextSet::tr("Inverter working");
    t.mpptCharging = TextSet::tr("MPPT Charging");
    t.inverterFault = TextSet::tr("Inverter\nFault");
    t.inverterWarning = TextSet::tr("Inverter\nWarning");
    t.mpptFault = TextSet::tr("MPPT\nFault");
    t.mpptWarning = TextSet::tr("MPPT\nWarning");
    t.multipleSites = TextSet::tr("Multiple\n&sites");

    // Translation lookup is case-sensitive, so "None" here and "NONE" in the fault names are
    // separate entries and may be translated differently.
    t.statusHave = TextSet::tr("Have");
    t.statusNone = TextSet::tr("None");
    t.statusPass = TextSet::tr("PASS");
    t.statusError = TextSet::tr("ERROR");
    t.statusLock = TextSet::tr("LOCK");
    t.statusPull = TextSet::tr("Pull");
    t.statusFreed = TextSet::tr("Freed");
    t.statusCharging = TextSet::tr("CHARGING");
    t.statusOn = TextSet::tr("ON");
    t.statusOff = TextSet::tr("OFF");

    // Connection dialog.
    t.connecting = TextSet::tr("Connecting……");
    t.finished = TextSet::tr("Finished！");
    // FillNumbers() assigns numbers by position, so a translation must keep the three %d in this
    // order. {10, 3, 250} reads "Writing 10 data 3 error, read as 250, ...".
    t.writeVerifyFailed = TextSet::tr(
        "Writing %d data %d error, read as %d, point:If the password was locked or "
        "other parameter, such as 'upper limit', 'limit'");

    // Device list editor.
    t.tooManyDevices = TextSet::tr("Too many devices");
    t.deviceNameColumn = TextSet::tr("Device Name");
    t.stationAddressColumn = TextSet::tr("Station Address");
    // The missing spaces around %d do no harm to the search, which looks for just these two
    // characters: 3 gives "Repeat with3device name".
    t.duplicateDeviceName = TextSet::tr("Repeat with%ddevice name");
    t.duplicateStationAddress = TextSet::tr("Repeat with%dstation address");
    t.entryTooLong = TextSet::tr("Enter no more than %1 characters.");
    t.entryNotAByte = TextSet::tr("Enter an integer between 0 and 255.");
    t.entryOutOfRange = TextSet::tr("Enter an integer between %1 and %2.");

    // Parameter settings.
    t.alarmOff = TextSet::tr("&Alarm Off");
    t.backLightKeepOn = TextSet::tr("&Back Light Keep ON");
    t.prioritySolar = TextSet::tr("&Solar");
    t.priorityGrid = TextSet::tr("&Grid");
    t.priorityGroup = TextSet::tr("Optional");
    t.batteryType = TextSet::tr("Battery Type");
    t.frequencyStandard = TextSet::tr("Frequency Standard");
    t.screenTemperatureUnit = TextSet::tr("Screen Temperature Unit");
    t.shieldedMainsCharging = TextSet::tr("Shielded &mains charging");
    t.ratedVoltage = TextSet::tr("Rated Voltage");
    t.screenLanguage = TextSet::tr("Screen Language");
    t.outputLineSelect = TextSet::tr("Series - parallel mode output line select");
    t.parallelModeOutputLine = TextSet::tr("&Parallel mode Output Line");
    t.seriesModeOutputLine = TextSet::tr("S&eries mode output line");
    t.roleMaster = TextSet::tr("Master");
    t.roleSlave = TextSet::tr("Slave");
    t.roleSlavePhaseB = TextSet::tr("Slave phase B");
    t.roleSlavePhaseC = TextSet::tr("Slave Phase C");
    t.writeParameters = TextSet::tr("&Writing parameter");
    t.timeCorrection = TextSet::tr("&Time correction");
    t.parametersUnchanged =
        TextSet::tr("Parameter withour making any change, no need to write！");
    t.dangerousOperation = TextSet::tr(
        "You are doing dangerous operation, if confirmed, please press'OK', after shutdown "
        "check the wiring and network parameters are correct, and restart, or'Cancel'to return");

    // Multi-site overview.
    t.inverterOutputPowerCaption = TextSet::tr("The Inverter Output Power");
    t.solarPowerCaption = TextSet::tr("The solar generating capacity power");
    t.scaleGroup = TextSet::tr("Absolutely REF");
    t.scaleToRatedPower = TextSet::tr("&Devece\nrated\npower");
    t.scaleToMaximum = TextSet::tr("The\n&maximum");
    t.insertRemoveDevice = TextSet::tr("&Inset Or\nRemove\nDevice");
    t.onlyOneDevice = TextSet::tr(
        "Only one device, in the main interface window first, please click on "
        "\"add/remove device\", and then add device");

    // Multi-site device selection.
    t.availableDevicesColumn = TextSet::tr("You can add the device");
    t.usedDevicesColumn = TextSet::tr("The device has been used");
    t.tooManySites = TextSet::tr("Add project should not be more than");

    return t;
}

} // namespace

// Callers may keep the reference, since the set lives until the program ends.
const TextSet &Texts()
{
    // Built by the first call only, and the language initialises such a static once even if
    // threads race for it. A translator installed later changes nothing here.
    static const TextSet texts = BuildTextSet();
    return texts;
}

// Copies the template piece by piece and puts a number in place of each "%d" it meets. For "Repeat
// with%ddevice name" and {3}, the placeholder is found at 11, "Repeat with" and "3" are appended,
// and the search position moves to 13, leaving "device name" as the tail.
QString FillNumbers(const QString &tmpl, std::initializer_list<int> numbers)
{
    static const QString placeholder = QStringLiteral("%d");
    QString out;
    // Eight characters per number is only an estimate to avoid reallocation; a longer number such
    // as -2147483648 still fits because the string grows.
    out.reserve(tmpl.size() + 8 * int(numbers.size()));
    auto next = numbers.begin();
    qsizetype from = 0;
    while (next != numbers.end()) {
        const qsizetype at = tmpl.indexOf(placeholder, from);
        // No placeholder is left, so the remaining numbers are dropped.
        if (at < 0)
            break;
        out += QStringView(tmpl).mid(from, at - from);
        out += QString::number(*next++);
        // The search goes on behind the placeholder in the template, never in the output, so
        // inserted text is not scanned again.
        from = at + placeholder.size();
    }
    // Both ways out of the loop end here. The tail carries any placeholders that got no number; if
    // nothing was replaced, it is the whole template.
    out += QStringView(tmpl).mid(from);
    return out;
}

// Code 3 gives "Output Over Current", 38 gives "Value：38", and 65535, read as -1, gives
// "Value：-1".
QString FaultCodeText(quint16 code)
{
    const auto signedCode = static_cast<qint16>(code);
    const TextSet &texts = Texts();
    // The lower bound matters as much as the upper one: a negative code cast to size_t would
    // become a huge index.
    if (signedCode >= 0 && signedCode < TextSet::kFaultCount)
        return texts.faultNames[static_cast<size_t>(signedCode)];
    return texts.faultCodeValuePrefix + FormatValue(signedCode, 0);
}

// Splits the magnitude into whole and fractional digits with integer division, so no
// floating-point rounding can creep in. 1205 with two decimals gives 1205 / 100 = 12 and 1205 %
// 100 = 5, written "12.05".
QString FormatValue(qint16 value, int decimals, QChar unit)
{
    // Keeps the scale between 1 and 1000 and the padding width below in step with it.
    decimals = qBound(0, decimals, 3);
    // Widen first: the magnitude of -32768 does not fit in 16 bits.
    const qint32 wide = value;
    const qint32 magnitude = wide < 0 ? -wide : wide;
    qint32 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    QString text;
    // The sign is written on its own because the whole part may be zero: -5 with two decimals is
    // "-0.05", and the 0 alone would lose the minus.
    if (wide < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / scale);
    if (decimals > 0) {
        text += QLatin1Char('.');
        // Padding with zeros to the number of decimals keeps the place value; without it 12.05
        // would read "12.5".
        text += QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    }
    if (!unit.isNull())
        text += unit;
    return text;
}

// 5750 gives 11 steps of 500, so 5500; 7999 gives 7500 and 8000 gives 8000.
qint16 PowerClass(qint32 watts)
{
    constexpr qint32 kStep = 500;
    constexpr qint32 kTop = 8000;
    // Integer division rounds toward zero, so without this check -750 would come out as -500.
    // Powers from 1 to 499 also end at 0, through the division below.
    if (watts <= 0)
        return 0;
    // Capping before the cast keeps the result within 16 bits, whatever the 32-bit input.
    if (watts >= kTop)
        return kTop;
    // The division comes first and drops the remainder; multiplying then restores the scale.
    return static_cast<qint16>(watts / kStep * kStep);
}
