<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About QMV_USER</source>
        <translation>关于 QMV_USER</translation>
    </message>
    <message>
        <source>Solar hybrid inverter monitor</source>
        <translation>光伏混合逆变器监控</translation>
    </message>
    <message>
        <source>Port Select</source>
        <translation>端口选择</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;CANCEL</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>CBarChart</name>
    <message>
        <source>Save as bitmap...</source>
        <translation>另存为位图...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>打印...</translation>
    </message>
    <message>
        <source>Bitmap file (*.Bmp)</source>
        <translation>位图文件 (*.Bmp)</translation>
    </message>
</context>
<context>
    <name>CQMV_USERDlg</name>
    <message>
        <source>PV voltage</source>
        <translation>光伏电压</translation>
    </message>
    <message>
        <source>PV current</source>
        <translation>光伏电流</translation>
    </message>
    <message>
        <source>MPPT Temp:</source>
        <translation>MPPT温度</translation>
    </message>
    <message>
        <source>MPPT temperature</source>
        <translation>MPPT温度</translation>
    </message>
    <message>
        <source>MPPT charging current</source>
        <translation>MPPT充电电流</translation>
    </message>
    <message>
        <source>Battery voltage</source>
        <translation>电池电压</translation>
    </message>
    <message>
        <source>Battery power</source>
        <translation>电池功率</translation>
    </message>
    <message>
        <source>Output voltage</source>
        <translation>输出电压</translation>
    </message>
    <message>
        <source>Output current</source>
        <translation>输出电流</translation>
    </message>
    <message>
        <source>Output power</source>
        <translation>输出功率</translation>
    </message>
    <message>
        <source>Output frequency</source>
        <translation>输出频率</translation>
    </message>
    <message>
        <source>INV Temp:</source>
        <translation>逆变温度</translation>
    </message>
    <message>
        <source>Inverter temperature</source>
        <translation>逆变器温度</translation>
    </message>
    <message>
        <source>Grid voltage</source>
        <translation>市电电压</translation>
    </message>
    <message>
        <source>Grid frequency</source>
        <translation>市电频率</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>历史(&amp;H)</translation>
    </message>
    <message>
        <source>What every device of the list did: by day, energy, faults</source>
        <translation>列表中每台设备的历史：按日、电量、故障</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;History...</source>
        <translation>历史(&amp;H)...</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>&amp;About QMV_USER...</source>
        <translation>关于 QMV_USER(&amp;A)...</translation>
    </message>
    <message>
        <source>The language could not be saved to %1.</source>
        <translation>无法将界面语言保存到%1。</translation>
    </message>
    <message>
        <source>MPPT temperature unit</source>
        <translation>MPPT温度单位</translation>
    </message>
    <message>
        <source>Inverter temperature unit</source>
        <translation>逆变器温度单位</translation>
    </message>
</context>
<context>
    <name>ChartErrors</name>
    <message>
        <source>The chart has no image</source>
        <translation>图表没有图像</translation>
    </message>
    <message>
        <source>Cannot create file</source>
        <translation>无法创建文件</translation>
    </message>
    <message>
        <source>Cannot write to file</source>
        <translation>无法写入文件</translation>
    </message>
    <message>
        <source>Cannot close file</source>
        <translation>无法关闭文件</translation>
    </message>
    <message>
        <source>Cannot start printing</source>
        <translation>无法开始打印</translation>
    </message>
    <message>
        <source>Printing failed</source>
        <translation>打印失败</translation>
    </message>
</context>
<context>
    <name>ChartKey</name>
    <message>
        <source>bar</source>
        <translation>柱条</translation>
    </message>
    <message>
        <source>solid line</source>
        <translation>实线</translation>
    </message>
    <message>
        <source>dashed line</source>
        <translation>虚线</translation>
    </message>
</context>
<context>
    <name>DailyEnergy</name>
    <message>
        <source>Page%d</source>
        <translation>第%d页</translation>
    </message>
</context>
<context>
    <name>Diagnostic</name>
    <message>
        <source>Select equiment</source>
        <translation>选择设备</translation>
    </message>
    <message>
        <source>BYTE1: Bit Group1</source>
        <translation>字节1：位组1</translation>
    </message>
    <message>
        <source>Grid Relay</source>
        <translation>市电继电器</translation>
    </message>
    <message>
        <source>MPPT Yes</source>
        <translation>有MPPT</translation>
    </message>
    <message>
        <source>FRC Stop</source>
        <translation>强制关机</translation>
    </message>
    <message>
        <source>FRC Run</source>
        <translation>强制开机</translation>
    </message>
    <message>
        <source>Aging</source>
        <translation>老化</translation>
    </message>
    <message>
        <source>INV Run</source>
        <translation>逆变运行</translation>
    </message>
    <message>
        <source>Boost</source>
        <translation>升压</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>平滑</translation>
    </message>
    <message>
        <source>BYTE2: Bit Group2</source>
        <translation>字节2：位组2</translation>
    </message>
    <message>
        <source>Grid Input</source>
        <translation>市电输入</translation>
    </message>
    <message>
        <source>FREQ OK</source>
        <translation>频率合格</translation>
    </message>
    <message>
        <source>Phase Lock</source>
        <translation>锁相</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>反馈</translation>
    </message>
    <message>
        <source>DCBUS</source>
        <translation>直流母线</translation>
    </message>
    <message>
        <source>CAN-BUS</source>
        <translation>CAN总线</translation>
    </message>
    <message>
        <source>BYTE3: Bit Group3</source>
        <translation>字节3：位组3</translation>
    </message>
    <message>
        <source>BAT Full</source>
        <translation>电池充满</translation>
    </message>
    <message>
        <source>PV LV</source>
        <translation>光伏欠压</translation>
    </message>
    <message>
        <source>Cur Lim</source>
        <translation>限流</translation>
    </message>
    <message>
        <source>MPPT Working</source>
        <translation>MPPT工作</translation>
    </message>
    <message>
        <source>Grid CHR DIS</source>
        <translation>屏蔽市电充电</translation>
    </message>
    <message>
        <source>Grid Charging</source>
        <translation>市电充电</translation>
    </message>
    <message>
        <source>Output Voltage</source>
        <translation>输出电压</translation>
    </message>
    <message>
        <source>Output Current</source>
        <translation>输出电流</translation>
    </message>
    <message>
        <source>Grid Voltage</source>
        <translation>市电电压</translation>
    </message>
    <message>
        <source>DCBUS Voltage</source>
        <translation>母线电压</translation>
    </message>
    <message>
        <source>BAT Voltage</source>
        <translation>电池电压</translation>
    </message>
    <message>
        <source>MPPT Current</source>
        <translation>MPPT电流</translation>
    </message>
    <message>
        <source>PV Voltage</source>
        <translation>光伏电压</translation>
    </message>
    <message>
        <source>MPPT PWM</source>
        <translation>MPPT PWM</translation>
    </message>
    <message>
        <source>INV TEMP(℃)</source>
        <translation>逆变温度(℃)</translation>
    </message>
    <message>
        <source>MPPT TEMP(℃)</source>
        <translation>MPPT温度(℃)</translation>
    </message>
    <message>
        <source>INV FAULT</source>
        <translation>逆变器故障</translation>
    </message>
    <message>
        <source>INV ALAM</source>
        <translation>逆变器告警</translation>
    </message>
    <message>
        <source>MPPT FAULT</source>
        <translation>MPPT故障</translation>
    </message>
    <message>
        <source>MPPT ALAM</source>
        <translation>MPPT告警</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>EditE</name>
    <message>
        <source>Inset equipment</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>添加(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>上移(&amp;U)</translation>
    </message>
    <message>
        <source>Do&amp;wn</source>
        <translation>下移(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Device list</source>
        <translation>设备列表</translation>
    </message>
</context>
<context>
    <name>EditE_Dlg</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>站号：</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>FltDLG</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>C&amp;lear Fault Record</source>
        <translation>清除故障记录(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Older</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>INV Fault</source>
        <translation>逆变器故障</translation>
    </message>
    <message>
        <source>MPPT Fault</source>
        <translation>MPPT故障</translation>
    </message>
    <message>
        <source>INV Value</source>
        <translation>逆变器数值</translation>
    </message>
    <message>
        <source>MPPT Value</source>
        <translation>MPPT数值</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
</context>
<context>
    <name>HistoryCsv</name>
    <message>
        <source>the range needs a first and a last day</source>
        <translation>范围需要起始日和结束日</translation>
    </message>
    <message>
        <source>the first day %1 is after the last day %2</source>
        <translation>起始日%1晚于结束日%2</translation>
    </message>
    <message>
        <source>the history holds no such device</source>
        <translation>历史中没有该设备</translation>
    </message>
    <message>
        <source>the history holds no samples of %1 from %2 to %3</source>
        <translation>历史中没有%1从%2到%3的采样数据</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入%1：%2</translation>
    </message>
    <message>
        <source>several devices are named &quot;%1&quot; (stations %2); rename one in the device list</source>
        <translation>有多台设备名为“%1”（站号 %2）；请在设备列表中为其中一台改名</translation>
    </message>
    <message>
        <source>the history holds no device yet</source>
        <translation>历史中尚无设备</translation>
    </message>
    <message>
        <source>the history holds no device named &quot;%1&quot;; it holds %2</source>
        <translation>历史中没有名为“%1”的设备；现有设备：%2</translation>
    </message>
</context>
<context>
    <name>HistoryReader</name>
    <message>
        <source>there is no history file %1</source>
        <translation>历史文件%1不存在</translation>
    </message>
    <message>
        <source>the history file %1 holds nothing yet</source>
        <translation>历史文件%1尚无内容</translation>
    </message>
    <message>
        <source>the history file %1 was written by a newer version of this program</source>
        <translation>历史文件%1由本程序的较新版本写入</translation>
    </message>
    <message>
        <source>%1 is not a history file of this program</source>
        <translation>%1不是本程序的历史文件</translation>
    </message>
    <message>
        <source>the history file %1 cannot be read: %2</source>
        <translation>无法读取历史文件%1：%2</translation>
    </message>
</context>
<context>
    <name>HistoryRecording</name>
    <message>
        <source>History behind: 1 device</source>
        <translation>历史记录落后：1 台设备</translation>
    </message>
    <message>
        <source>History behind: %1 devices</source>
        <translation>历史记录落后：%1 台设备</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>no device is checked</source>
        <translation>未勾选设备</translation>
    </message>
    <message>
        <source>the range holds no day</source>
        <translation>该范围内没有日期</translation>
    </message>
    <message>
        <source>no folder for the export&apos;s parts: %1</source>
        <translation>没有存放导出分段文件的文件夹：%1</translation>
    </message>
    <message>
        <source>the export&apos;s part %1 cannot be read: %2</source>
        <translation>无法读取导出分段文件%1：%2</translation>
    </message>
    <message>
        <source>the history holds no samples of %1 from %2 to %3</source>
        <translation>历史中没有%1从%2到%3的采样数据</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入%1：%2</translation>
    </message>
    <message>
        <source>solar</source>
        <translation>光伏</translation>
    </message>
    <message>
        <source>output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>battery</source>
        <translation>电池</translation>
    </message>
    <message>
        <source>grid</source>
        <translation>市电</translation>
    </message>
    <message>
        <source>%1 (station %2)</source>
        <translation>%1（站号 %2）</translation>
    </message>
    <message>
        <source>%1 solar %2 kWh, output %3 kWh%4</source>
        <translation>%1 光伏 %2 kWh，输出 %3 kWh%4</translation>
    </message>
    <message>
        <source> (not recorded whole)</source>
        <translation>（未完整记录）</translation>
    </message>
    <message>
        <source>Inverter fault</source>
        <translation>逆变器故障</translation>
    </message>
    <message>
        <source>Inverter warning</source>
        <translation>逆变器告警</translation>
    </message>
    <message>
        <source>MPPT fault</source>
        <translation>MPPT故障</translation>
    </message>
    <message>
        <source>MPPT warning</source>
        <translation>MPPT告警</translation>
    </message>
    <message>
        <source>No history recorded yet.</source>
        <translation>尚无历史记录。</translation>
    </message>
    <message>
        <source>

The program records every device of its list while it runs. Refresh reads what it has recorded since.</source>
        <translation>

程序运行时会记录列表中的每台设备。点击“刷新”可读取此后记录的内容。</translation>
    </message>
    <message>
        <source>Check a device above to see its history.</source>
        <translation>请在上方勾选设备以查看其历史。</translation>
    </message>
    <message>
        <source>Point at a chart to read the values at that time; drag across it to zoom in, double-click to see the whole day.</source>
        <translation>指向图表可读取该时刻的数值；拖动可放大，双击可查看全天。</translation>
    </message>
    <message>
        <source>Point at a bar to read the energy of its day.</source>
        <translation>指向柱条可读取当天的电量。</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>◀ Previous day</source>
        <translation>◀ 前一天</translation>
    </message>
    <message>
        <source>Next day ▶</source>
        <translation>后一天 ▶</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Read what was recorded since the window opened</source>
        <translation>读取窗口打开后记录的内容</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>电量</translation>
    </message>
    <message>
        <source>Faults</source>
        <translation>故障</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>导出CSV…</translation>
    </message>
    <message>
        <source>Save the checked devices&apos; samples of what this tab shows, or their daily energy</source>
        <translation>保存所勾选设备在本页所示范围内的采样数据，或其每日电量</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Power (W)</source>
        <translation>功率 (W)</translation>
    </message>
    <message>
        <source>Battery (V)</source>
        <translation>电池 (V)</translation>
    </message>
    <message>
        <source>Grid (V)</source>
        <translation>市电 (V)</translation>
    </message>
    <message>
        <source>The chosen day</source>
        <translation>所选日期</translation>
    </message>
    <message>
        <source>The %1 days up to the chosen day</source>
        <translation>截至所选日期的%1天</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>来源</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>代码</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>Appeared</source>
        <translation>出现时间</translation>
    </message>
    <message>
        <source>Cleared</source>
        <translation>消除时间</translation>
    </message>
    <message>
        <source>Faults and warnings of</source>
        <translation>故障和告警：</translation>
    </message>
    <message>
        <source>The history cannot be shown: %1.</source>
        <translation>无法显示历史：%1。</translation>
    </message>
    <message>
        <source>No samples of the checked devices on %1.</source>
        <translation>所勾选设备在%1没有采样数据。</translation>
    </message>
    <message>
        <source>%1, zoomed (double-click for the whole day)</source>
        <translation>%1，已放大（双击查看全天）</translation>
    </message>
    <message>
        <source>* A day marked so, with pale bars, was not recorded whole (the recording began or ended that day, or a device did not answer for a while): its bars count only what was recorded. The device reports neither battery current nor grid power, so no battery or grid energy is shown.</source>
        <translation>* 带此标记、柱条颜色较浅的日期未完整记录（当天开始或停止记录，或设备有一段时间未应答）：其柱条只计入已记录的部分。设备不报告电池电流和市电功率，因此不显示电池和市电电量。</translation>
    </message>
    <message>
        <source>Every day was recorded whole. The device reports neither battery current nor grid power, so no battery or grid energy is shown.</source>
        <translation>每天都已完整记录。设备不报告电池电流和市电功率，因此不显示电池和市电电量。</translation>
    </message>
    <message>
        <source>still present</source>
        <translation>仍存在</translation>
    </message>
    <message>
        <source>still present at the end of the range</source>
        <translation>至范围结束时仍存在</translation>
    </message>
    <message>
        <source>No faults or warnings of the checked devices in this range.</source>
        <translation>所勾选设备在此范围内没有故障或告警。</translation>
    </message>
    <message>
        <source>1 event.</source>
        <translation>1个事件。</translation>
    </message>
    <message>
        <source>%1 events.</source>
        <translation>%1个事件。</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV文件 (*.csv)</translation>
    </message>
    <message>
        <source>The history was not exported: %1.</source>
        <translation>历史未导出：%1。</translation>
    </message>
    <message>
        <source>%1 %2 of %3 written to %4.</source>
        <translation>已将%3的%1%2写入%4。</translation>
    </message>
    <message>
        <source>daily rows</source>
        <translation>行每日数据</translation>
    </message>
    <message>
        <source>rows</source>
        <translation>行数据</translation>
    </message>
    <message>
        <source> No samples of %1 in that range.</source>
        <translation> %1在该范围内没有采样数据。</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>正在读取……</translation>
    </message>
    <message>
        <source>Exporting to %1…</source>
        <translation>正在导出到 %1……</translation>
    </message>
    <message>
        <source>Solar and output power</source>
        <translation>光伏功率和输出功率</translation>
    </message>
    <message>
        <source>Battery voltage</source>
        <translation>电池电压</translation>
    </message>
    <message>
        <source>Grid voltage</source>
        <translation>市电电压</translation>
    </message>
    <message>
        <source>Key of %1</source>
        <translation>%1的图例</translation>
    </message>
    <message>
        <source>Key of the energy charts</source>
        <translation>电量图的图例</translation>
    </message>
    <message>
        <source>Solar (kWh)</source>
        <translation>光伏 (kWh)</translation>
    </message>
    <message>
        <source>Daily solar energy</source>
        <translation>每日光伏电量</translation>
    </message>
    <message>
        <source>Output (kWh)</source>
        <translation>输出 (kWh)</translation>
    </message>
    <message>
        <source>Daily output energy</source>
        <translation>每日输出电量</translation>
    </message>
    <message>
        <source>Fault timeline</source>
        <translation>故障时间线</translation>
    </message>
    <message>
        <source>Faults and warnings</source>
        <translation>故障和告警</translation>
    </message>
    <message>
        <source>Columns of the faults and warnings</source>
        <translation>故障和告警的列</translation>
    </message>
</context>
<context>
    <name>HistoryWriter</name>
    <message>
        <source>History paused: disk full, samples dropped</source>
        <translation>历史已暂停：磁盘已满，采样已丢弃</translation>
    </message>
    <message>
        <source>History paused: write failed, samples dropped</source>
        <translation>历史已暂停：写入失败，采样已丢弃</translation>
    </message>
    <message>
        <source>The history file %1 was written by a newer version of this program and is left as it is. History recording is off.</source>
        <translation>历史文件%1由本程序的较新版本写入，保持原样。历史记录已关闭。</translation>
    </message>
    <message>
        <source>History off: file of a newer version</source>
        <translation>历史已关闭：文件版本较新</translation>
    </message>
    <message>
        <source>the file is damaged and cannot be moved aside</source>
        <translation>文件已损坏且无法移开</translation>
    </message>
    <message>
        <source>was not a history file of this program</source>
        <translation>不是本程序的历史文件</translation>
    </message>
    <message>
        <source>was damaged</source>
        <translation>已损坏</translation>
    </message>
    <message>
        <source>The history file %1 %2. It is kept as %3, and a new history is started.</source>
        <translation>历史文件%1%2。已将其保留为%3，并开始新的历史。</translation>
    </message>
    <message>
        <source>a new history file cannot be started</source>
        <translation>无法新建历史文件</translation>
    </message>
    <message>
        <source>The history cannot be written to %1 (%2). History recording is off until the program starts again.</source>
        <translation>无法将历史写入%1（%2）。在程序重新启动前，历史记录处于关闭状态。</translation>
    </message>
    <message>
        <source>History off: cannot write its file</source>
        <translation>历史已关闭：无法写入其文件</translation>
    </message>
</context>
<context>
    <name>InfDLG</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>See product manual for more
 detailed information.</source>
        <translation>详细信息请参阅
产品手册。</translation>
    </message>
    <message>
        <source>Nominal voltage</source>
        <translation>额定电压</translation>
    </message>
    <message>
        <source>BAT voltage</source>
        <translation>电池电压</translation>
    </message>
    <message>
        <source>Rated current</source>
        <translation>额定电流</translation>
    </message>
    <message>
        <source>Rated power</source>
        <translation>额定功率</translation>
    </message>
    <message>
        <source>Rated frequency</source>
        <translation>额定频率</translation>
    </message>
    <message>
        <source>MPPT current</source>
        <translation>MPPT电流</translation>
    </message>
    <message>
        <source>Software Vel</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Hardware Vel</source>
        <translation>硬件版本</translation>
    </message>
    <message>
        <source>Screen Vel</source>
        <translation>屏幕版本</translation>
    </message>
    <message>
        <source>Bar code</source>
        <translation>条形码</translation>
    </message>
    <message>
        <source>The No.</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Date of manufacture</source>
        <translation>生产日期</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
</context>
<context>
    <name>InformationDecoding</name>
    <message>
        <source>Unknow</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>IstRmvDLG</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>上移(&amp;U)</translation>
    </message>
    <message>
        <source>Do&amp;wn</source>
        <translation>下移(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>MoreMore</name>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>&amp;Fault  Record</source>
        <translation>故障记录(&amp;F)</translation>
    </message>
    <message>
        <source>The Manufacturer &amp;Information</source>
        <translation>厂商信息(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Daily Output Of Power</source>
        <translation>每日发电量(&amp;D)</translation>
    </message>
    <message>
        <source>Dia&amp;gnostic data</source>
        <translation>诊断数据(&amp;G)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>MulS</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Absolutely REF</source>
        <translation>参考基准</translation>
    </message>
    <message>
        <source>Devece
rated
power</source>
        <translation>设备
额定
功率</translation>
    </message>
    <message>
        <source>The
maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Inset Or
Remove
Device</source>
        <translation>添加或
移除
设备</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>MyWrite</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Transfer progress</source>
        <translation>传输进度</translation>
    </message>
</context>
<context>
    <name>PortComboBox</name>
    <message>
        <source>gateway</source>
        <translation>网关</translation>
    </message>
</context>
<context>
    <name>PramDlg</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>优先级</translation>
    </message>
    <message>
        <source>Solar</source>
        <translation>光伏</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>市电</translation>
    </message>
    <message>
        <source>Screen Temp</source>
        <translation>屏幕温度</translation>
    </message>
    <message>
        <source>Steady Backlight</source>
        <translation>背光常亮</translation>
    </message>
    <message>
        <source>Alam Sound Disable</source>
        <translation>关闭告警音</translation>
    </message>
    <message>
        <source>Grid Charger Disable</source>
        <translation>屏蔽市电充电</translation>
    </message>
    <message>
        <source>In parallel or in series</source>
        <translation>并联或串联</translation>
    </message>
    <message>
        <source>Parallel connection</source>
        <translation>并联</translation>
    </message>
    <message>
        <source>Series connection</source>
        <translation>串联</translation>
    </message>
    <message>
        <source>Screen Languege:</source>
        <translation>屏幕语言：</translation>
    </message>
    <message>
        <source>Bat Type:</source>
        <translation>电池类型：</translation>
    </message>
    <message>
        <source>Nominal voltage</source>
        <translation>额定电压</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Just Time</source>
        <translation>校时</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>SerialPortResolver</name>
    <message>
        <source>command line</source>
        <translation>命令行</translation>
    </message>
</context>
<context>
    <name>TcpGatewayBackend</name>
    <message>
        <source>Gateway %1: no connection within %2 s</source>
        <translation>网关%1：%2 s内未能连接</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no gateway address: write it as tcp://HOST:PORT</source>
        <translation>“%1”不是网关地址：请写成tcp://主机:端口</translation>
    </message>
    <message>
        <source>Gateway %1: %2</source>
        <translation>网关%1：%2</translation>
    </message>
    <message>
        <source>Gateway %1: the connection was closed</source>
        <translation>网关%1：连接已关闭</translation>
    </message>
</context>
<context>
    <name>TextSet</name>
    <message>
        <source>NONE</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Behind Module Short - Circuit</source>
        <translation>后级模块短路</translation>
    </message>
    <message>
        <source>Front Module Short - Circuit</source>
        <translation>前级模块短路</translation>
    </message>
    <message>
        <source>Output Over Current</source>
        <translation>输出过流</translation>
    </message>
    <message>
        <source>Output Over Load</source>
        <translation>输出过载</translation>
    </message>
    <message>
        <source>Output Current Limited</source>
        <translation>输出限流</translation>
    </message>
    <message>
        <source>Grid Over Voltage</source>
        <translation>市电过压</translation>
    </message>
    <message>
        <source>Front Limited Voltage</source>
        <translation>前级限压</translation>
    </message>
    <message>
        <source>Low Low Voltage</source>
        <translation>电压过低</translation>
    </message>
    <message>
        <source>Over Temperature</source>
        <translation>过温</translation>
    </message>
    <message>
        <source>Battery Low Voltage</source>
        <translation>电池欠压</translation>
    </message>
    <message>
        <source>Battery High Voltage</source>
        <translation>电池过压</translation>
    </message>
    <message>
        <source>Synchronization Failure</source>
        <translation>同步失败</translation>
    </message>
    <message>
        <source>BUS Over Voltage</source>
        <translation>母线过压</translation>
    </message>
    <message>
        <source>EPP Fault</source>
        <translation>EPP故障</translation>
    </message>
    <message>
        <source>Grid Sampling being overrun</source>
        <translation>市电采样正向超限</translation>
    </message>
    <message>
        <source>Grid Sampling negative overrun</source>
        <translation>市电采样负向超限</translation>
    </message>
    <message>
        <source>Grid Sampling bias midpoint</source>
        <translation>市电采样中点偏移</translation>
    </message>
    <message>
        <source>Output Sampling bias midpoint</source>
        <translation>输出采样中点偏移</translation>
    </message>
    <message>
        <source>Configuration Fault</source>
        <translation>配置故障</translation>
    </message>
    <message>
        <source>Master CAN Conflict</source>
        <translation>主机CAN冲突</translation>
    </message>
    <message>
        <source>Slave CAN Delay</source>
        <translation>从机CAN延迟</translation>
    </message>
    <message>
        <source>Hardware Lock</source>
        <translation>硬件锁定</translation>
    </message>
    <message>
        <source>Output Cable connect wrong</source>
        <translation>输出接线错误</translation>
    </message>
    <message>
        <source>Unknow24</source>
        <translation>未知24</translation>
    </message>
    <message>
        <source>Unknow25</source>
        <translation>未知25</translation>
    </message>
    <message>
        <source>Unknow26</source>
        <translation>未知26</translation>
    </message>
    <message>
        <source>Unknow27</source>
        <translation>未知27</translation>
    </message>
    <message>
        <source>Unknow28</source>
        <translation>未知28</translation>
    </message>
    <message>
        <source>Unknow29</source>
        <translation>未知29</translation>
    </message>
    <message>
        <source>Module Short - Circuit</source>
        <translation>模块短路</translation>
    </message>
    <message>
        <source>Charging Over Current</source>
        <translation>充电过流</translation>
    </message>
    <message>
        <source>PV Panel Over Current</source>
        <translation>光伏板过流</translation>
    </message>
    <message>
        <source>PV Panel Over Voltage</source>
        <translation>光伏板过压</translation>
    </message>
    <message>
        <source>MPPT Over Temperature</source>
        <translation>MPPT过温</translation>
    </message>
    <message>
        <source>High Temperature</source>
        <translation>高温</translation>
    </message>
    <message>
        <source>Hardware Blockade</source>
        <translation>硬件封锁</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>最近一次</translation>
    </message>
    <message>
        <source>Former 1</source>
        <translation>前1次</translation>
    </message>
    <message>
        <source>Former 2</source>
        <translation>前2次</translation>
    </message>
    <message>
        <source>Former 3</source>
        <translation>前3次</translation>
    </message>
    <message>
        <source>Former 4</source>
        <translation>前4次</translation>
    </message>
    <message>
        <source>Former 5</source>
        <translation>前5次</translation>
    </message>
    <message>
        <source>Former 6</source>
        <translation>前6次</translation>
    </message>
    <message>
        <source>Former 7</source>
        <translation>前7次</translation>
    </message>
    <message>
        <source>Former 8</source>
        <translation>前8次</translation>
    </message>
    <message>
        <source>Oldest</source>
        <translation>最早一次</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Out Vol</source>
        <translation>输出电压</translation>
    </message>
    <message>
        <source>Out Cur</source>
        <translation>输出电流</translation>
    </message>
    <message>
        <source>BUS Vol</source>
        <translation>母线电压</translation>
    </message>
    <message>
        <source>Grid Vol</source>
        <translation>市电电压</translation>
    </message>
    <message>
        <source>Bat Vol</source>
        <translation>电池电压</translation>
    </message>
    <message>
        <source>INV PWM</source>
        <translation>逆变PWM</translation>
    </message>
    <message>
        <source>Boost PWM</source>
        <translation>升压PWM</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>PV Vol</source>
        <translation>光伏电压</translation>
    </message>
    <message>
        <source>Reserver</source>
        <translation>保留</translation>
    </message>
    <message>
        <source>Charge C</source>
        <translation>充电电流</translation>
    </message>
    <message>
        <source>Up PWM</source>
        <translation>上管PWM</translation>
    </message>
    <message>
        <source>Down PWM</source>
        <translation>下管PWM</translation>
    </message>
    <message>
        <source>Writing Data</source>
        <translation>写入数据</translation>
    </message>
    <message>
        <source>Reading Data</source>
        <translation>读取数据</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>校时</translation>
    </message>
    <message>
        <source>Lead - acid Battery</source>
        <translation>铅酸电池</translation>
    </message>
    <message>
        <source>Nickel - cadmium Battery</source>
        <translation>镍镉电池</translation>
    </message>
    <message>
        <source>Nickel Hydride Battery</source>
        <translation>镍氢电池</translation>
    </message>
    <message>
        <source>Lithium Battery</source>
        <translation>锂电池</translation>
    </message>
    <message>
        <source>1:If the device station name has been set to %d, please click ＂Cancel＂to exit；
</source>
        <translation>1：若设备站号已设为%d，请点击“取消”退出；
</translation>
    </message>
    <message>
        <source>2:If paragraph 1 does not meet the requirements : 
</source>
        <translation>2：若不符合第1条：
</translation>
    </message>
    <message>
        <source>  1)The device RS485 connected to the computer alone;
</source>
        <translation>  1）只将本设备的RS485连接到电脑；
</translation>
    </message>
    <message>
        <source>  2)Do not parallel any others device on RS485 bus;
</source>
        <translation>  2）RS485总线上不要并接其他设备；
</translation>
    </message>
    <message>
        <source>  3)Ensure that the device has been in operation for the power - on state;
</source>
        <translation>  3）确保设备已上电运行；
</translation>
    </message>
    <message>
        <source>  4)Click OK button;
</source>
        <translation>  4）点击“确定”按钮；
</translation>
    </message>
    <message>
        <source>  5)Wait for write operation finish;
</source>
        <translation>  5）等待写入完成；
</translation>
    </message>
    <message>
        <source>  6)After shutdown and restart.
</source>
        <translation>  6）然后关机并重新开机。
</translation>
    </message>
    <message>
        <source>&amp;Port Select</source>
        <translation>端口选择(&amp;P)</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>The address of an RS485 gateway this COM number stands for, as tcp://HOST:PORT.
Leave it empty to use the serial port.</source>
        <translation>此COM号所代表的RS485网关地址，格式为tcp://主机:端口。
留空则使用串口。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a gateway address.
Enter it as tcp://HOST:PORT (for example tcp://192.168.1.50:8899), or leave the field empty to use the serial port.</source>
        <translation>“%1”不是网关地址。
请按tcp://主机:端口输入（例如tcp://192.168.1.50:8899），或留空以使用串口。</translation>
    </message>
    <message>
        <source>The port settings could not be saved to %1.
They apply until the program ends.</source>
        <translation>无法将端口设置保存到%1。
设置在程序退出前有效。</translation>
    </message>
    <message>
        <source>The settings could not be saved to %1.
They apply until the program ends.</source>
        <translation>无法将设置保存到%1。
设置在程序退出前有效。</translation>
    </message>
    <message>
        <source>Port is being used by other processes, please check!</source>
        <translation>端口被其他进程占用，请检查！</translation>
    </message>
    <message>
        <source>%1 is larger than a configuration file can be, so it was not read.
It is kept as it is: the device list is empty, and nothing is saved until the file is moved away.</source>
        <translation>%1超出配置文件的最大大小，未读取。
该文件保持原样：设备列表为空，移走该文件之前不保存任何内容。</translation>
    </message>
    <message>
        <source>Port lost</source>
        <translation>端口丢失</translation>
    </message>
    <message>
        <source>No reply</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>Exception %1</source>
        <translation>异常 %1</translation>
    </message>
    <message>
        <source>Broadcast address</source>
        <translation>广播地址</translation>
    </message>
    <message>
        <source>Command not sent: %1</source>
        <translation>命令未发送：%1</translation>
    </message>
    <message>
        <source>Command sent, not confirmed: %1</source>
        <translation>命令已发送，未确认：%1</translation>
    </message>
    <message>
        <source>no device is selected.</source>
        <translation>未选择设备。</translation>
    </message>
    <message>
        <source>station 0 is the broadcast address.</source>
        <translation>站号0是广播地址。</translation>
    </message>
    <message>
        <source>another device was selected.</source>
        <translation>已选择了其他设备。</translation>
    </message>
    <message>
        <source>the port is not connected.</source>
        <translation>端口未连接。</translation>
    </message>
    <message>
        <source>a window that asks the devices itself was opened.</source>
        <translation>已打开一个自行查询设备的窗口。</translation>
    </message>
    <message>
        <source>the device did not answer in time.</source>
        <translation>设备未及时应答。</translation>
    </message>
    <message>
        <source>the device refused it (exception %1).</source>
        <translation>设备拒绝执行（异常 %1）。</translation>
    </message>
    <message>
        <source>Replies %1   Timeouts %2   CRC/framing %3   Exceptions %4   Median %5</source>
        <translation>应答 %1   超时 %2   CRC/帧错误 %3   异常 %4   中位数 %5</translation>
    </message>
    <message>
        <source>   Waiting %1 s</source>
        <translation>   等待 %1 s</translation>
    </message>
    <message>
        <source>Counted since this device was selected.
Timeouts: requests given up unanswered after %1 ms (longer for a device whose answers take longer: the line then shows its waiting time).
CRC/framing: frames rejected as no valid answer.
Median: from request sent to answer received, over the last minute.</source>
        <translation>自选中此设备起计数。
超时：%1 ms内无应答而放弃的请求（应答较慢的设备等待更久，此时该行显示其等待时间）。
CRC/帧错误：不是有效应答而被丢弃的帧。
中位数：最近一分钟内从发出请求到收到应答的时间。</translation>
    </message>
    <message>
        <source>Station address 0 is the broadcast address, not a device address: this device is not polled and nothing is sent to it. Give it its own address with &quot;Add editing device&quot;.</source>
        <translation>站号0是广播地址，不是设备地址：不轮询此设备，也不向它发送任何内容。请通过“添加编辑设备”为它设置自己的站号。</translation>
    </message>
    <message>
        <source>%1 could not be read. It was kept as %2, and the default device is used.</source>
        <translation>无法读取%1。已将其保留为%2，并使用默认设备。</translation>
    </message>
    <message>
        <source>No permission to open the port: join the &quot;dialout&quot; group, then log in again.</source>
        <translation>无权打开端口：请加入“dialout”组，然后重新登录。</translation>
    </message>
    <message>
        <source>There is no port %1: check that the adapter is plugged in, or choose another port.</source>
        <translation>端口%1不存在：请检查适配器是否已插好，或选择其他端口。</translation>
    </message>
    <message>
        <source>%1 cannot be read, and it could not be moved to %2.
It is kept as it is: the default device is used, and nothing is saved until the file is repaired or moved away.</source>
        <translation>无法读取%1，也无法将其移动到%2。
该文件保持原样：使用默认设备，修复或移走该文件之前不保存任何内容。</translation>
    </message>
    <message>
        <source>%1 cannot be created or used as the working folder, so there is no place for QMV_USE.INI.</source>
        <translation>无法创建%1或将其用作工作文件夹，因此没有存放QMV_USE.INI的位置。</translation>
    </message>
    <message>
        <source>Communication failure, check the cable or device！</source>
        <translation>通讯失败，请检查线缆或设备！</translation>
    </message>
    <message>
        <source>Select device</source>
        <translation>选择设备</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Hello!This page is only for skilled diagnosis
of fault, non - professional do not know necessary.</source>
        <translation>您好！本页面仅供专业人员诊断故障，
非专业人员无需了解。</translation>
    </message>
    <message>
        <source>Value：</source>
        <translation>值：</translation>
    </message>
    <message>
        <source>&amp;Add editing
 device</source>
        <translation>添加编辑
设备(&amp;A)</translation>
    </message>
    <message>
        <source>Seclet Device</source>
        <translation>选择设备</translation>
    </message>
    <message>
        <source>&amp;Edit Device</source>
        <translation>编辑设备(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Running</source>
        <translation>开机(&amp;R)</translation>
    </message>
    <message>
        <source>Forced
Shu&amp;tdown</source>
        <translation>强制
关机(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Fault Reset</source>
        <translation>故障复位(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Mute</source>
        <translation>静音(&amp;M)</translation>
    </message>
    <message>
        <source>Un&amp;mute</source>
        <translation>取消静音(&amp;M)</translation>
    </message>
    <message>
        <source>M&amp;ore</source>
        <translation>更多(&amp;O)</translation>
    </message>
    <message>
        <source>Mains Input</source>
        <translation>市电输入</translation>
    </message>
    <message>
        <source>Frequency Qualified</source>
        <translation>频率合格</translation>
    </message>
    <message>
        <source>Phase Locking</source>
        <translation>锁相</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>继电器</translation>
    </message>
    <message>
        <source>Mains Charging</source>
        <translation>市电充电</translation>
    </message>
    <message>
        <source>Forced Shutdown</source>
        <translation>强制关机</translation>
    </message>
    <message>
        <source>Boost work</source>
        <translation>升压工作</translation>
    </message>
    <message>
        <source>Inverter working</source>
        <translation>逆变器工作</translation>
    </message>
    <message>
        <source>MPPT Charging</source>
        <translation>MPPT充电</translation>
    </message>
    <message>
        <source>Inverter
Fault</source>
        <translation>逆变器
故障</translation>
    </message>
    <message>
        <source>Inverter
Warning</source>
        <translation>逆变器
告警</translation>
    </message>
    <message>
        <source>MPPT
Fault</source>
        <translation>MPPT
故障</translation>
    </message>
    <message>
        <source>MPPT
Warning</source>
        <translation>MPPT
告警</translation>
    </message>
    <message>
        <source>Multiple
&amp;sites</source>
        <translation>多站点(&amp;S)</translation>
    </message>
    <message>
        <source>Have</source>
        <translation>有</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>合格</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>异常</translation>
    </message>
    <message>
        <source>LOCK</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>Pull</source>
        <translation>吸合</translation>
    </message>
    <message>
        <source>Freed</source>
        <translation>释放</translation>
    </message>
    <message>
        <source>CHARGING</source>
        <translation>充电中</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>开</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Connecting……</source>
        <translation>正在连接……</translation>
    </message>
    <message>
        <source>Finished！</source>
        <translation>完成！</translation>
    </message>
    <message>
        <source>Writing %d data %d error, read as %d, point:If the password was locked or other parameter, such as &apos;upper limit&apos;, &apos;limit&apos;</source>
        <translation>写入%d个数据，第%d个出错，读回值为%d。提示：可能密码已锁定，或受其他参数（如“上限”、“下限”）限制</translation>
    </message>
    <message>
        <source>Too many devices</source>
        <translation>设备过多</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Station Address</source>
        <translation>站号</translation>
    </message>
    <message>
        <source>Repeat with%ddevice name</source>
        <translation>与%d号设备名称重复</translation>
    </message>
    <message>
        <source>Repeat with%dstation address</source>
        <translation>与%d号设备站号重复</translation>
    </message>
    <message>
        <source>Enter no more than %1 characters.</source>
        <translation>最多输入%1个字符。</translation>
    </message>
    <message>
        <source>Enter an integer between 0 and 255.</source>
        <translation>请输入0到255之间的整数。</translation>
    </message>
    <message>
        <source>Enter an integer between %1 and %2.</source>
        <translation>请输入%1到%2之间的整数。</translation>
    </message>
    <message>
        <source>&amp;Alarm Off</source>
        <translation>关闭告警音(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Back Light Keep ON</source>
        <translation>背光常亮(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Solar</source>
        <translation>光伏(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Grid</source>
        <translation>市电(&amp;G)</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>优先级</translation>
    </message>
    <message>
        <source>Battery Type</source>
        <translation>电池类型</translation>
    </message>
    <message>
        <source>Frequency Standard</source>
        <translation>频率标准</translation>
    </message>
    <message>
        <source>Screen Temperature Unit</source>
        <translation>屏幕温度单位</translation>
    </message>
    <message>
        <source>Shielded &amp;mains charging</source>
        <translation>屏蔽市电充电(&amp;M)</translation>
    </message>
    <message>
        <source>Rated Voltage</source>
        <translation>额定电压</translation>
    </message>
    <message>
        <source>Screen Language</source>
        <translation>屏幕语言</translation>
    </message>
    <message>
        <source>Series - parallel mode output line select</source>
        <translation>串并联模式输出线选择</translation>
    </message>
    <message>
        <source>&amp;Parallel mode Output Line</source>
        <translation>并联模式输出线(&amp;P)</translation>
    </message>
    <message>
        <source>S&amp;eries mode output line</source>
        <translation>串联模式输出线(&amp;E)</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>主机</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>从机</translation>
    </message>
    <message>
        <source>Slave phase B</source>
        <translation>从机B相</translation>
    </message>
    <message>
        <source>Slave Phase C</source>
        <translation>从机C相</translation>
    </message>
    <message>
        <source>&amp;Writing parameter</source>
        <translation>写入参数(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Time correction</source>
        <translation>校时(&amp;T)</translation>
    </message>
    <message>
        <source>Parameter withour making any change, no need to write！</source>
        <translation>参数未做任何修改，无需写入！</translation>
    </message>
    <message>
        <source>You are doing dangerous operation, if confirmed, please press&apos;OK&apos;, after shutdown check the wiring and network parameters are correct, and restart, or&apos;Cancel&apos;to return</source>
        <translation>您正在进行危险操作。如确认，请按“确定”，关机后检查接线和网络参数是否正确，再重新开机；否则按“取消”返回</translation>
    </message>
    <message>
        <source>The Inverter Output Power</source>
        <translation>逆变器输出功率</translation>
    </message>
    <message>
        <source>The solar generating capacity power</source>
        <translation>光伏发电功率</translation>
    </message>
    <message>
        <source>Absolutely REF</source>
        <translation>参考基准</translation>
    </message>
    <message>
        <source>&amp;Devece
rated
power</source>
        <translation>设备
额定
功率(&amp;D)</translation>
    </message>
    <message>
        <source>The
&amp;maximum</source>
        <translation>最大值(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Inset Or
Remove
Device</source>
        <translation>添加或
移除
设备(&amp;I)</translation>
    </message>
    <message>
        <source>Only one device, in the main interface window first, please click on &quot;add/remove device&quot;, and then add device</source>
        <translation>只有一台设备，请先在主界面点击“添加编辑设备”，添加设备后再试</translation>
    </message>
    <message>
        <source>You can add the device</source>
        <translation>可添加的设备</translation>
    </message>
    <message>
        <source>The device has been used</source>
        <translation>已使用的设备</translation>
    </message>
    <message>
        <source>Add project should not be more than</source>
        <translation>添加的站点数已达上限</translation>
    </message>
</context>
<context>
    <name>gcDLG</name>
    <message>
        <source>Generating capacity</source>
        <translation>发电量</translation>
    </message>
    <message>
        <source>Year:</source>
        <translation>年：</translation>
    </message>
    <message>
        <source>Mth:</source>
        <translation>月：</translation>
    </message>
    <message>
        <source>1Dth</source>
        <translation>1日</translation>
    </message>
    <message>
        <source>2Dth</source>
        <translation>2日</translation>
    </message>
    <message>
        <source>3Dth</source>
        <translation>3日</translation>
    </message>
    <message>
        <source>4Dth</source>
        <translation>4日</translation>
    </message>
    <message>
        <source>5Dth</source>
        <translation>5日</translation>
    </message>
    <message>
        <source>6Dth</source>
        <translation>6日</translation>
    </message>
    <message>
        <source>7Dth</source>
        <translation>7日</translation>
    </message>
    <message>
        <source>8Dth</source>
        <translation>8日</translation>
    </message>
    <message>
        <source>9Dth</source>
        <translation>9日</translation>
    </message>
    <message>
        <source>10Dth</source>
        <translation>10日</translation>
    </message>
    <message>
        <source>11Dth</source>
        <translation>11日</translation>
    </message>
    <message>
        <source>12Dth</source>
        <translation>12日</translation>
    </message>
    <message>
        <source>13Dth</source>
        <translation>13日</translation>
    </message>
    <message>
        <source>14Dth</source>
        <translation>14日</translation>
    </message>
    <message>
        <source>15Dth</source>
        <translation>15日</translation>
    </message>
    <message>
        <source>16Dth</source>
        <translation>16日</translation>
    </message>
    <message>
        <source>17Dth</source>
        <translation>17日</translation>
    </message>
    <message>
        <source>18Dth</source>
        <translation>18日</translation>
    </message>
    <message>
        <source>19Dth</source>
        <translation>19日</translation>
    </message>
    <message>
        <source>20Dth</source>
        <translation>20日</translation>
    </message>
    <message>
        <source>21Dth</source>
        <translation>21日</translation>
    </message>
    <message>
        <source>22Dth</source>
        <translation>22日</translation>
    </message>
    <message>
        <source>23Dth</source>
        <translation>23日</translation>
    </message>
    <message>
        <source>24Dth</source>
        <translation>24日</translation>
    </message>
    <message>
        <source>25Dth</source>
        <translation>25日</translation>
    </message>
    <message>
        <source>26Dth</source>
        <translation>26日</translation>
    </message>
    <message>
        <source>27Dth</source>
        <translation>27日</translation>
    </message>
    <message>
        <source>28Dth</source>
        <translation>28日</translation>
    </message>
    <message>
        <source>29Dth</source>
        <translation>29日</translation>
    </message>
    <message>
        <source>30Dth</source>
        <translation>30日</translation>
    </message>
    <message>
        <source>31Dth</source>
        <translation>31日</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>页</translation>
    </message>
</context>
</TS>
