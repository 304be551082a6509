"""A PostgreSQL server of a test script's own: Debian's initdb and pg_ctl
make and start it in a new temporary folder, on a Unix socket in that folder
only (no TCP), as an unprivileged user (as root: nobody, the folder its own),
its superuser "ondrik" logging in with a password. stop() and start() stop
and start the same server, its data kept; close() stops it (pg_ctl stop,
which signals the server's own process id) and removes the folder.

    with PgServer() as server:
        server.sql("CREATE SCHEMA line")
        subprocess.run([cli, "line", "init", server.connection("line"), ...])

Every wait is pg_ctl's own (-w), bounded; none sleeps."""

import glob
import os
import shutil
import subprocess
import tempfile

USER = "ondrik"
PASSWORD = "s3cret-Pa55"
NOBODY = 65534


def server_programs():
    """The bin folder of the newest PostgreSQL that Debian installed."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"),
                   key=lambda path: int(path.split("/")[4]))
    if not found:
        raise RuntimeError("no PostgreSQL server programs in /usr/lib/postgresql "
                           "(install postgresql)")
    return os.path.dirname(found[-1])


def as_server_user():
    """In the child, before exec: give up root for nobody."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class PgServer:
    def __init__(self, synced=False):
        """`synced`: the server syncs every commit to the disk, as a real one
        does; tests leave it off, for speed, and keep every other rule."""
        self.synced = synced
        self.bin = server_programs()
        self.folder = tempfile.mkdtemp(prefix="ondrik-pg-", dir="/tmp")
        self.root = os.geteuid() == 0
        password_file = os.path.join(self.folder, "password")
        with open(password_file, "w", encoding="utf-8") as f:
            f.write(PASSWORD + "\n")
        if self.root:
            os.chown(self.folder, NOBODY, NOBODY)
            os.chown(password_file, NOBODY, NOBODY)
        self._run("initdb", "-D", self.data, "-U", USER, "--auth=scram-sha-256",
                  "--pwfile=" + password_file, "-E", "UTF8", "--locale=C", "--no-sync")
        self.start()

    @property
    def data(self):
        return os.path.join(self.folder, "data")

    def _run(self, program, *arguments):
        result = subprocess.run([os.path.join(self.bin, program), *arguments],
                                capture_output=True, text=True, timeout=120,
                                env=dict(os.environ, LC_ALL="C"),
                                preexec_fn=as_server_user if self.root else None)
        if result.returncode != 0:
            raise RuntimeError(f"{program} failed ({result.returncode}): "
                               f"{result.stdout}{result.stderr}")

    def start(self):
        self._run("pg_ctl", "start", "-w", "-t", "60", "-D", self.data,
                  "-l", os.path.join(self.folder, "server.log"), "-o",
                  f"-c listen_addresses='' -c unix_socket_directories='{self.folder}'" +
                  ("" if self.synced else " -c fsync=off"))

    def stop(self, mode="fast"):
        """`mode`: pg_ctl stop's -m, fast or immediate."""
        if os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self._run("pg_ctl", "stop", "-w", "-t", "60", "-m", mode, "-D", self.data)

    def close(self):
        try:
            self.stop()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def connection(self, schema=None):
        """A libpq connection string for the superuser, its search path set to
        `schema` when one is given."""
        text = f"host={self.folder} dbname=postgres user={USER} password={PASSWORD}"
        if schema:
            text += f" options=-csearch_path={schema}"
        return text

    def sql(self, statement):
        """The rows of `statement` run by psql as the superuser, each a list
        of its fields as text."""
        result = subprocess.run(
            [os.path.join(self.bin, "psql"), "-X", "-A", "-t", "-F", "\t", "-v",
             "ON_ERROR_STOP=1", "-c", statement, self.connection()],
            capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"psql failed: {result.stderr}")
        return [line.split("\t") for line in result.stdout.splitlines() if line]
