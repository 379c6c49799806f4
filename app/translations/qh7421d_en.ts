<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>qh::QtMessageBoxes</name>
    <message>
        <source>QH7421D温湿度传感器工具软件</source>
        <translation>QH7421D Sensor Tool</translation>
    </message>
</context>
<context>
    <name>qh::SessionActions</name>
    <message>
        <source>趋势图…</source>
        <translation>Trend…</translation>
    </message>
    <message>
        <source>打开记录文件夹</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>记录到文件…</source>
        <translation>Log to file…</translation>
    </message>
    <message>
        <source>窗口菜单</source>
        <comment>accessible name</comment>
        <translation>Window menu</translation>
    </message>
</context>
<context>
    <name>qh::TrendWindow</name>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>温湿度趋势图</source>
        <comment>accessible name</comment>
        <translation>Temperature and humidity trend</translation>
    </message>
    <message>
        <source>温度值 (℃)</source>
        <translation>Temp. (°C)</translation>
    </message>
    <message>
        <source>湿度值 (%)</source>
        <translation>RH (%)</translation>
    </message>
    <message>
        <source>滚轮缩放、拖动平移时间轴；双击回到跟随最新读数</source>
        <translation>Wheel zooms, drag pans the time axis; double-click follows the newest reading again</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>保存图片</source>
        <comment>accessible name</comment>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>时间 (%1)</source>
        <translation>Time (%1)</translation>
    </message>
    <message>
        <source>温度值 · 设备地址 %1</source>
        <translation>Temp. · address %1</translation>
    </message>
    <message>
        <source>湿度值 · 设备地址 %1</source>
        <translation>RH · address %1</translation>
    </message>
    <message>
        <source>这个版本只能保存 PNG 图片</source>
        <translation>This build saves PNG pictures only</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;SVG 图片 (*.svg)</source>
        <translation>PNG picture (*.png);;SVG picture (*.svg)</translation>
    </message>
    <message>
        <source>图片未能保存：%1
%2</source>
        <translation>The picture was not saved: %1
%2</translation>
    </message>
</context>
<context>
    <name>qh::WindowSession</name>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV file (*.csv)</translation>
    </message>
    <message>
        <source>记录已停止，已写入的行都保留在文件中。
%1</source>
        <translation>Logging stopped; every row written so far stays in the file.
%1</translation>
    </message>
    <message>
        <source>无法记录到文件。
%1</source>
        <translation>Cannot log to the file.
%1</translation>
    </message>
    <message>
        <source> — 记录到 %1</source>
        <translation> — logging to %1</translation>
    </message>
    <message>
        <source>无法打开文件夹 %1</source>
        <translation>Cannot open the folder %1</translation>
    </message>
</context>
<context>
    <name>qh::frmMain</name>
    <message>
        <source>QH7421DTarvex温湿度传感器工具软件V11.11.12</source>
        <translation>QH7421DTarvex Temperature &amp; Humidity Sensor Tool V11.11.12</translation>
    </message>
    <message>
        <source>显示修正值</source>
        <translation>Correction values</translation>
    </message>
    <message>
        <source>温度误差校正值</source>
        <comment>accessible name</comment>
        <translation>Temperature correction value</translation>
    </message>
    <message>
        <source>湿度误差校正值</source>
        <comment>accessible name</comment>
        <translation>Humidity correction value</translation>
    </message>
    <message>
        <source>温度误差校正值</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度误差校正值</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>设备ID修改操作(子功能号0x0B )</source>
        <translation>Change address (sub-function 0x0B)</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>原设备地址</source>
        <comment>accessible name</comment>
        <translation>Current device address</translation>
    </message>
    <message>
        <source>目标设备地址</source>
        <comment>accessible name</comment>
        <translation>New device address</translation>
    </message>
    <message>
        <source>执行</source>
        <translatorcomment>No descender: Windows cuts the button&apos;s caption 4 px above its foot.</translatorcomment>
        <translation>Run</translation>
    </message>
    <message>
        <source>地址值范围为：1-249</source>
        <translation>Range: 1-249</translation>
    </message>
    <message>
        <source>将地址       改为</source>
        <translation>Change      to</translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Command monitor</translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <comment>accessible name</comment>
        <translation>Received frame</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <comment>accessible name</comment>
        <translation>Request sent</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Request:</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <comment>accessible name</comment>
        <translation>Port</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>波特率</source>
        <comment>accessible name</comment>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>数据查询操作</source>
        <translation>Read measurements</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <comment>accessible name</comment>
        <translation>Cycle interval in ms</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Cyclic</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>观察窗</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>湿度值</source>
        <comment>accessible name</comment>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>温度值</source>
        <comment>accessible name</comment>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度值</source>
        <translation>RH</translation>
    </message>
    <message>
        <source>温度值</source>
        <translation>Temp.</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>Modbus request</translation>
    </message>
    <message>
        <source>设备地址</source>
        <comment>accessible name</comment>
        <translation>Device address</translation>
    </message>
    <message>
        <source>超始地址</source>
        <comment>accessible name</comment>
        <translation>Start address</translation>
    </message>
    <message>
        <source>数据长度</source>
        <comment>accessible name</comment>
        <translation>Data length</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <comment>accessible name</comment>
        <translation>Function code</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Func.</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Communication status</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Queries sent</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>提示：请先选择串口号和波特率并保存设置，再进行数据查询或设备地址修改。</source>
        <translation>Choose the port and baud rate, press Save, then read data or change the address.</translation>
    </message>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>Invalid current address.</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>Invalid new address.</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为0-249!</source>
        <translation>Enter a device address from 0 to 249.</translation>
    </message>
    <message>
        <source>你输入的原设备地址超出范围，正确值范围为0-255!</source>
        <translation>Current address out of range: enter 0 to 255.</translation>
    </message>
    <message>
        <source>请检查串口端口,串口端口%1无法打开!</source>
        <translation>Cannot open serial port %1. Check the port.</translation>
    </message>
    <message>
        <source>KWPN系统出错提示</source>
        <translation>KWPN system error</translation>
    </message>
    <message>
        <source>请选择端口</source>
        <translation>Choose a port.</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The selected serial port is already in use.</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>串口设置保存失败：无法写入 comm.set 文件!</source>
        <translation>Port settings not saved: cannot write comm.set.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Port settings saved.</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>Invalid device address.</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>Invalid function code.</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>Invalid data length.</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>Invalid start address.</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-2!</source>
        <translation>Invalid data length: enter 1 or 2.</translation>
    </message>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port. Check that no other program is using it.</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>Invalid interval: enter a number from 50 to 60000.</translation>
    </message>
</context>
</TS>
