#!/usr/bin/python3
"""A pymodbus Modbus TCP server for the peer tests.

Usage: tcp_server.py

Listens on 127.0.0.1 at a port the system picks and serves unit 1 with 100 holding registers at
addresses 0 to 99, register i holding 1000 + i; any other address is answered with exception 2
(illegal data address). Prints "READY <port>" on standard output once it listens.
"""
import asyncio
import logging

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer

REGISTER_COUNT = 100


def make_context():
    registers = ModbusSequentialDataBlock(0, [1000 + i for i in range(REGISTER_COUNT)])
    # zero_mode: request address N is register N, as the instrument counts them.
    slave = ModbusSlaveContext(hr=registers, ir=registers, zero_mode=True)
    return ModbusServerContext(slaves={1: slave}, single=False)


async def serve():
    server = ModbusTcpServer(make_context(), address=("127.0.0.1", 0), ignore_missing_slaves=True)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)
    await task


def main():
    logging.basicConfig(level=logging.WARNING)
    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
