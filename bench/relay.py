"""A TCP relay on 127.0.0.1 that holds every piece it forwards for half a
round trip, each way, and lets it through at a link's rate, so that a
server on the loopback answers as one 20 ms away behind 200 Mbit/s does
(each connection its own link); pieces keep their order."""

import asyncio
import threading
import time


class Relay:
    def __init__(self, target_port, round_trip=0.020, bits_per_second=200e6):
        self.target_port, self.delay, self.rate = target_port, round_trip / 2, bits_per_second / 8
        self.loop = asyncio.new_event_loop()
        started = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(started,), daemon=True)
        self.thread.start()
        started.wait()

    def _run(self, started):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(asyncio.start_server(self._connection, "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        started.set()
        self.loop.run_forever()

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

    def stop(self):
        async def shutdown():
            self.server.close()
            tasks = [task for task in asyncio.all_tasks() if task is not asyncio.current_task()]
            for task in tasks:
                task.cancel()
            await asyncio.gather(*tasks, return_exceptions=True)

        asyncio.run_coroutine_threadsafe(shutdown(), self.loop).result()
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join()
        self.loop.close()
