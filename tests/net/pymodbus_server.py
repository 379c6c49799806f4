"""pymodbus' Modbus TCP server for the tests: PORT UNITS (a comma list).

Unit u holds registers 0 and 1 at 2500 + 10u and 4000 + 10u, so each unit's
readings tell it apart. Units not listed get no answer.
"""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

port = int(sys.argv[1])
units = [int(u) for u in sys.argv[2].split(",")]
slaves = {
    u: ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [2500 + 10 * u, 4000 + 10 * u, 0, 0]), zero_mode=True)
    for u in units
}
StartTcpServer(context=ModbusServerContext(slaves=slaves, single=False), address=("127.0.0.1", port))
