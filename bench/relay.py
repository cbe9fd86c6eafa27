"""A TCP relay on 127.0.0.1 that holds every piece it forwards for half a
round trip, each way, and lets it through at a link's rate, so that a
server on the loopback answers as one 20 ms away behind 200 Mbit/s does
(each connection its own link); pieces keep their order. Relay runs it in
a process of its own, as a network is no part of the reader's process (in
it, the relay's work would take the reader's interpreter lock).

usage: python3 bench/relay.py TARGET_PORT (prints the relay's port)"""

import asyncio
import subprocess
import sys
import time


class Relay:
    """The relay in a process of its own, stopped by its process id."""

    def __init__(self, target_port):
        self.process = subprocess.Popen([sys.executable, __file__, str(target_port)], stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class Relaying:
    def __init__(self, target_port, round_trip=0.020, bits_per_second=200e6):
        self.target_port, self.delay, self.rate = target_port, round_trip / 2, bits_per_second / 8

    async def serve(self):
        server = await asyncio.start_server(self._connection, "127.0.0.1", 0)
        print(server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    async def _connection(self, client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pipe(client_reader, server_writer), self._pipe(server_reader, client_writer))

    async def _pipe(self, reader, writer):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    writer.close()
                    return
                writer.write(data)
                await writer.drain()

        delivering = asyncio.ensure_future(deliver())
        free_at = 0.0
        try:
            while True:
                data = await reader.read(1 << 16)
                due = max(time.monotonic() + self.delay, free_at)
                free_at = due + len(data) / self.rate
                queue.put_nowait((due, data or None))
                if not data:
                    break
        except OSError:
            queue.put_nowait((time.monotonic(), None))
        try:
            await delivering
        except OSError:
            pass


if __name__ == "__main__":
    asyncio.run(Relaying(int(sys.argv[1])).serve())
