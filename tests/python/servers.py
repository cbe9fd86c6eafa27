"""Servers for the remote tests, on 127.0.0.1, each started and stopped
by its process id: Debian's nginx (HDFMDX_NGINX, or one on PATH) serving a
folder with Range; moto_server as an S3 endpoint; and, in this process, a
server of the faults nginx does not make."""

import http.server
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(url, process):
    for _ in range(200):
        if process.poll() is not None:
            raise RuntimeError(f"{process.args[0]} ended with status {process.returncode}")
        try:
            urllib.request.urlopen(url, timeout=1)
            return
        except urllib.error.HTTPError:
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{process.args[0]} did not answer at {url}")


class Nginx:
    """nginx serving folder at /granules/, a 403 at /forbidden/ and a
    connection closed without an answer at /closed/."""

    def __init__(self, folder):
        self.program = os.environ.get("HDFMDX_NGINX") or shutil.which("nginx") or "/usr/sbin/nginx"
        self.prefix = tempfile.mkdtemp(prefix="hdfmdx-nginx-")
        self.port = free_port()
        self.origin = f"http://127.0.0.1:{self.port}"
        config = os.path.join(self.prefix, "nginx.conf")
        temp = " ".join(f"{kind}_temp_path {self.prefix};" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(config, "w") as file:
            file.write(f"""daemon off;
master_process off;
pid {self.prefix}/nginx.pid;
events {{}}
http {{
  access_log off;
  {temp}
  server {{
    listen 127.0.0.1:{self.port};
    location /granules/ {{ alias {folder}/; }}
    location /forbidden/ {{ return 403; }}
    location /closed/ {{ return 444; }}
  }}
}}
""")
        environment = {k: v for k, v in os.environ.items() if k != "NGINX"}
        self.process = subprocess.Popen([self.program, "-p", self.prefix, "-e", os.path.join(self.prefix, "error.log"),
                                         "-c", config], env=environment)
        wait_for(self.origin + "/granules/", self.process)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)


# The credentials every S3 endpoint of the tests takes.
CREDENTIALS = {"AWS_ACCESS_KEY_ID": "test", "AWS_SECRET_ACCESS_KEY": "test", "AWS_DEFAULT_REGION": "us-east-1"}


class Moto:
    """moto_server as an S3 endpoint: the AWS variables that point at it,
    and its buckets."""

    def __init__(self):
        self.port = free_port()
        self.endpoint = f"http://127.0.0.1:{self.port}"
        self.process = subprocess.Popen(["moto_server", "-H", "127.0.0.1", "-p", str(self.port)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.endpoint, self.process)

    def environment(self):
        """The AWS variables that point boto3 and s3fs at this server."""
        return dict(CREDENTIALS, AWS_ENDPOINT_URL=self.endpoint)

    def bucket(self, name, files):
        """A bucket of that name holding each of files under its own name."""
        import boto3
        client = boto3.client("s3", endpoint_url=self.endpoint, aws_access_key_id=CREDENTIALS["AWS_ACCESS_KEY_ID"],
                              aws_secret_access_key=CREDENTIALS["AWS_SECRET_ACCESS_KEY"],
                              region_name=CREDENTIALS["AWS_DEFAULT_REGION"])
        client.create_bucket(Bucket=name)
        for path in files:
            client.upload_file(str(path), name, os.path.basename(path))

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Faults(http.server.ThreadingHTTPServer):
    """/short/NAME answers each range a byte short, /shortend/NAME each that
    reaches the object's end (a short answer met only after the first);
    /changing/NAME gives a
    new ETag with every answer; /unpinned/NAME does too, ignores If-Match
    and changes the bytes after its first answer; /shifted/NAME answers
    each range with the bytes 64 further on, and says so in Content-Range;
    /long/NAME follows each range with 1 GiB more than asked; /whole/NAME
    ignores Range; /longwhole/NAME ignores Range and follows the object
    with 1 GiB of zeros, its length saying so; /moved/NAME redirects to nginx's /granules/NAME;
    /loop/NAME redirects to itself (301, as S3 redirects too); /page/NAME
    answers every request with a web page;
    /silent/NAME answers nothing for 20 s; /stalls/NAME answers its HEAD and
    the range at 0, and nothing to any other for 30 s; /status/CODE/NAME answers CODE
    to every request, counted in asked[CODE]."""

    def __init__(self, folder, nginx_origin):
        self.folder, self.nginx_origin, self.answers, self.asked = folder, nginx_origin, 0, {}
        super().__init__(("127.0.0.1", 0), FaultHandler)
        self.origin = f"http://127.0.0.1:{self.server_address[1]}"
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()


class FaultHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        fault, _, name = self.path.strip("/").partition("/")
        if fault == "silent":
            time.sleep(20)
            return
        if fault == "stalls" and self.command == "GET" and not self.headers.get("Range", "").startswith("bytes=0-"):
            time.sleep(30)
            return
        if fault == "status":
            code = int(name.split("/")[0])
            self.server.asked[code] = self.server.asked.get(code, 0) + 1
            self.send_response(code)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if fault == "loop":
            self.send_response(301)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if fault == "page":
            page = b"<!doctype html><title>Log in</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            if body:
                self.wfile.write(page)
            return
        if fault == "moved":
            self.send_response(302)
            self.send_header("Location", f"{self.server.nginx_origin}/granules/{name}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(os.path.join(self.server.folder, os.path.basename(name)), "rb") as file:
            data = file.read()
        self.server.answers += 1
        etag = f'"{self.server.answers}"' if fault in ("changing", "unpinned") else '"same"'
        if fault == "unpinned" and self.server.answers > 1:
            data = data.replace(b"2008", b"2009")
        if fault == "changing" and self.headers.get("If-Match") not in (None, etag):
            self.send_response(412)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        wanted = self.headers.get("Range")
        if wanted and fault not in ("whole", "longwhole"):
            first, last = (int(n) for n in wanted.split("=")[1].split("-"))
            if fault == "shifted":
                first, last = first + 64, last + 64
            piece = data[first:last + 1]
            if fault == "short" or (fault == "shortend" and last + 1 >= len(data)):
                piece = piece[:-1]
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{first + len(piece) - 1}/{len(data)}")
        else:
            piece = data
            self.send_response(200)
        more = 1 << 30 if (fault == "long" and wanted) or fault == "longwhole" else 0
        self.send_header("ETag", etag)
        self.send_header("Content-Length", str(len(piece) + more))
        self.end_headers()
        if body:
            try:
                self.wfile.write(piece)
                zeros = bytes(1 << 20)
                for _ in range(more >> 20):
                    self.wfile.write(zeros)
            except (BrokenPipeError, ConnectionResetError):
                pass
