#!/usr/bin/python3
"""A school's link on loopback: a TCP proxy to 127.0.0.1:TARGET_PORT that
delivers the bytes of each direction no faster than a rate and only after a
delay (default 20 Mbit/s, 20 ms each way).

  paced_proxy.py TARGET_PORT [--mbit 20] [--delay-ms 20] [--plain]

Prints "listening on PORT" once it listens. On SIGUSR1 it prints the bytes
carried each way since the last report. --plain removes Accept-Encoding from
the requests, so the server answers as it did before it compressed. Stops on
SIGTERM or SIGINT.
"""

import argparse
import asyncio
import re
import signal
import sys
import time

SLICE = 16 * 1024


class Direction:
    """One direction of the link: paced at `rate` bytes a second, `delay` late."""

    def __init__(self, rate, delay):
        self.rate = rate
        self.delay = delay
        self.free_at = 0.0

    async def carry(self, reader, writer, edit=None):
        queue = asyncio.Queue()

        async def receive():
            while True:
                data = await reader.read(SLICE)
                if edit is not None and data:
                    data = edit(data)
                await queue.put((time.monotonic(), data))
                if not data:
                    return

        receiving = asyncio.ensure_future(receive())
        try:
            while True:
                arrived, data = await queue.get()
                if not data:
                    break
                await asyncio.sleep(max(0.0, arrived + self.delay - time.monotonic()))
                start = max(time.monotonic(), self.free_at)
                self.free_at = start + len(data) / self.rate
                await asyncio.sleep(max(0.0, self.free_at - time.monotonic()))
                writer.write(data)
                await writer.drain()
                counts[self] = counts.get(self, 0) + len(data)
        except (ConnectionError, asyncio.CancelledError):
            pass
        finally:
            receiving.cancel()
            try:
                writer.close()
            except ConnectionError:
                pass


counts = {}


def without_accept_encoding(data):
    # Requests are small; the header sits in the first read of a request.
    return re.sub(rb"(?im)^accept-encoding:[^\r\n]*\r\n", b"", data)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target", type=int)
    parser.add_argument("--mbit", type=float, default=20.0)
    parser.add_argument("--delay-ms", type=float, default=20.0)
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    rate = args.mbit * 1e6 / 8
    delay = args.delay_ms / 1000
    # One link for every connection, as the school's line is shared.
    down = Direction(rate, delay)
    up = Direction(rate, delay)
    reported = {"down": 0, "up": 0}

    # The connections' tasks, held so that none is collected while it runs.
    serving = set()

    async def serve(client_reader, client_writer):
        task = asyncio.current_task()
        serving.add(task)
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.target)
            await asyncio.gather(
                up.carry(client_reader, server_writer,
                         without_accept_encoding if args.plain else None),
                down.carry(server_reader, client_writer))
        except OSError:
            client_writer.close()
        finally:
            serving.discard(task)

    def report():
        d, u = counts.get(down, 0), counts.get(up, 0)
        print("wire: %d bytes to the client, %d to the server" %
              (d - reported["down"], u - reported["up"]), flush=True)
        reported.update(down=d, up=u)

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print("listening on %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGUSR1, report)
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    await stop
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
