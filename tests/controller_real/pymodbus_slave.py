#!/usr/bin/python3
"""A CAL 3300 as a third party's Modbus RTU slave sees it: pymodbus's own request handler, RTU
framer, decoder and datastore serving slave address 1 on a pseudo-terminal of its own.

Prints the path of the line's far end (for the master to open) on its first line, then one line
per request as the datastore served it, flushed at once:
    read R          a read of holding register R
    write R V       register R now holds V
    coil C V        coil C now holds V (1 on, 0 off)
    exception F E   a request refused with exception code E (F: function code with 0x80 set)
Serves until standard input closes or SIGTERM comes.

Only the registers and the coil that the panel uses exist: pymodbus refuses any other address
with an exception reply, so a stray request shows in the log.

Run it with Debian's interpreter, which is the one that has python3-pymodbus.
"""

import argparse
import asyncio
import logging
import os
import signal
import sys
import tty

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server.async_io import ModbusSerialServer
from pymodbus.transaction import ModbusRtuFramer

SLAVE_ADDRESS = 1

# Holding registers with the values a controller at rest might hold; temperatures and set points
# are tenths of a degree.
REGISTERS = {
    28: 237,  # process temperature
    127: 4500,  # set point
    133: 250,  # PID band
    135: 0,
    148: 5000,  # highest set point
    150: 1,
    293: 0x1234,  # park lock: bit value 2 of the low byte releases it
    393: 0,  # tune control: 0 while no tune runs
    395: 3,  # PID integral time
    396: 1,  # PID derivative time
    397: 20,  # PID cycle time
    398: 1,
    408: 0,
    409: 0,
    413: 0,
    415: 1,
    416: 1,
    720: 0,  # ramp rate
    768: 0,  # keypad command
    980: 0,  # ramp switch
    5376: 0,  # lock confirmation
    5632: 0,  # unlock confirmation
}
COILS = {42: 0}


def say(line):
    print(line, flush=True)


class LoggingSlaveContext(ModbusSlaveContext):
    """The datastore, reporting each read it serves and each value it stores."""

    def getValues(self, fc_as_hex, address, count=1):
        # Writes read their register back for the echo: only reads proper are reported.
        if fc_as_hex == 3:
            say(f"read {address}")
        return super().getValues(fc_as_hex, address, count)

    def setValues(self, fc_as_hex, address, values):
        super().setValues(fc_as_hex, address, values)
        word = "coil" if fc_as_hex == 5 else "write"
        for offset, value in enumerate(values):
            say(f"{word} {address + offset} {int(value)}")


def report_exceptions(response):
    if response.isError():
        say(f"exception {response.function_code:#x} {response.exception_code}")
    return response, False


class PtyTransport(asyncio.Transport):
    """The master side of the pseudo-terminal as the request handler's transport."""

    def __init__(self, master, slave_path):
        super().__init__()
        self._master = master
        # pymodbus names the line from transport.serial.port when the handler starts.
        self.serial = argparse.Namespace(port=slave_path)

    def write(self, data):
        os.write(self._master, data)


def register_overrides(text):
    register, _, value = text.partition("=")
    return int(register, 0), int(value, 0)


async def serve(registers):
    master, slave = os.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    # zero_mode: the datastore's addresses are the wire's, not one higher.
    device = LoggingSlaveContext(
        hr=ModbusSparseDataBlock(registers), co=ModbusSparseDataBlock(COILS), zero_mode=True
    )
    server = ModbusSerialServer(
        ModbusServerContext(slaves={SLAVE_ADDRESS: device}, single=False),
        framer=ModbusRtuFramer,
        port=slave_path,
        response_manipulator=report_exceptions,
    )
    handler = server.handler(server)
    handler.connection_made(PtyTransport(master, slave_path))

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_reader(master, lambda: handler.data_received(os.read(master, 256)))
    loop.add_reader(sys.stdin.fileno(), lambda: os.read(sys.stdin.fileno(), 256) or stop.set())
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    say(slave_path)
    await stop.wait()

    # Ends the handler's loop the quiet way: cancelling it would be logged as an error.
    loop.remove_reader(master)
    handler.running = False
    handler.data_received(b"")
    await handler.handler_task
    # The slave side stays open until here, so the master never reads a hang-up meanwhile.
    os.close(slave)
    os.close(master)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--register",
        action="append",
        type=register_overrides,
        default=[],
        metavar="R=V",
        help="start holding register R (one the panel uses) at V instead",
    )
    arguments = parser.parse_args()
    registers = dict(REGISTERS)
    for register, value in arguments.register:
        if register not in registers:
            parser.error(f"register {register} is not one the panel uses")
        registers[register] = value
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)
    asyncio.run(serve(registers))


if __name__ == "__main__":
    main()
