#!/usr/bin/python3
"""A pymodbus RTU serial server for the peer tests.

Usage: rtu_server.py DEVICE [BAUD]

Serves device ID 1 with 100 holding registers at addresses 0 to 99, register i holding
1000 + i; any other address is answered with exception 2 (illegal data address). Prints
"READY <device>" on standard output once the serial port is open.
"""
import asyncio
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer

REGISTER_COUNT = 100


def make_context():
    registers = ModbusSequentialDataBlock(0, [1000 + i for i in range(REGISTER_COUNT)])
    # zero_mode: request address N is register N, as the instrument counts them.
    slave = ModbusSlaveContext(hr=registers, ir=registers, zero_mode=True)
    return ModbusServerContext(slaves={1: slave}, single=False)


async def serve(device, baud):
    server = ModbusSerialServer(
        make_context(),
        framer=ModbusRtuFramer,
        port=device,
        baudrate=baud,
        bytesize=8,
        parity="N",
        stopbits=1,
        timeout=0.05,
        ignore_missing_slaves=True,
    )
    await server.start()
    if server.transport is None:
        print(f"FAILED {device}", flush=True)
        sys.exit(1)
    print(f"READY {device}", flush=True)
    await server.serve_forever()


def main():
    logging.basicConfig(level=logging.WARNING)
    device = sys.argv[1]
    baud = int(sys.argv[2]) if len(sys.argv) > 2 else 9600
    try:
        asyncio.run(serve(device, baud))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
