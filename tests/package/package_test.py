#!/usr/bin/env python3
"""The Debian package, built from this build tree by CPack.

    package_test.py build    BUILD-DIR OUT-DIR   make OUT-DIR/vantro_*.deb (nothing else in it)
    package_test.py contents BUILD-DIR OUT-DIR   look inside the package without installing it
    package_test.py install  BUILD-DIR OUT-DIR   install it, use it as an ordinary user, purge it

`install` changes the machine: it runs only as root with VANTRO_PACKAGE_TEST=1 (a throwaway
machine, such as CI's) and exits 77 (skipped) otherwise. It always purges the package and
removes its user afterwards, also when a check fails or it is interrupted.
"""
import glob
import gzip
import os
import pathlib
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIPPED = 77
PROGRAMS = ["vantro-browser", "vantro-reg", "vantro-regsvr", "vantro-catalogue", "vantro-settings", "zwirbel"]
LIBDIR = "/usr/lib/vantro"
MODULE = LIBDIR + "/libvantro.so"
HELPER = "{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}"
BHO_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + HELPER
MACHINE_TREE = "/var/lib/vantro/registry"
TEST_USER = "vantropkgtest"

# What the package must hold: path, and what it is ("exe", "file", or "-> TARGET" for a link).
EXPECTED = [(f"/usr/bin/{p}", "exe") for p in PROGRAMS] + [
    (MODULE, "file"),
    (LIBDIR + "/libvantro_system.so", "file"),
    (LIBDIR + "/Updater", "exe"),
    (LIBDIR + "/vantro.conf", "-> /etc/vantro/vantro.conf"),
    ("/etc/vantro/vantro.conf", "file"),
    ("/usr/share/applications/vantro-browser.desktop", "file"),
    ("/usr/share/applications/zwirbel.desktop", "file"),
    ("/usr/share/doc/vantro/copyright", "file"),
    ("/usr/share/doc/vantro/changelog.gz", "file"),
]
# Packages the programs need that no library link tells of.
RUN_DEPENDS = ["chromium", "hershey-fonts-data", "osslsigncode"]


class Failure(Exception):
    pass


def run(argv, check=True, timeout=300, **kwargs):
    """Runs argv (no shell) and returns the completed process with text output."""
    done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and done.returncode != 0:
        raise Failure("%s exited with %d\n%s%s" % (" ".join(argv), done.returncode, done.stdout, done.stderr))
    return done


def find_deb(out_dir):
    debs = glob.glob(os.path.join(out_dir, "vantro_*.deb"))
    if len(debs) != 1:
        raise Failure("expected one vantro_*.deb in %s, found %s" % (out_dir, debs))
    return debs[0]


class Checks:
    """Collects failed expectations, so one run reports all of them."""

    def __init__(self):
        self.failed = []

    def expect(self, ok, what):
        print(("ok:     " if ok else "FAILED: ") + what)
        if not ok:
            self.failed.append(what)
        return ok

    def result(self):
        if self.failed:
            print("\n%d check(s) failed:" % len(self.failed))
            for what in self.failed:
                print("  " + what)
            return 1
        return 0


# ---------------------------------------------------------------------------------------------
# build

def build(build_dir, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out_dir])
    shutil.rmtree(os.path.join(out_dir, "_CPack_Packages"), ignore_errors=True)
    print(find_deb(out_dir))
    return 0


# ---------------------------------------------------------------------------------------------
# contents

def check_paths(c, root):
    """The files of EXPECTED, in the form they must have, below root."""
    for path, kind in EXPECTED:
        p = root + path
        if kind.startswith("-> "):
            c.expect(os.path.islink(p) and os.readlink(p) == kind[3:], "%s is a link %s" % (path, kind))
        elif kind == "exe":
            c.expect(os.path.isfile(p) and os.access(p, os.X_OK), "%s is a program" % path)
        else:
            c.expect(os.path.isfile(p) and not os.path.islink(p), "%s is a file" % path)


def check_resources(c, root, build_dir):
    """The module's resources beside it are exactly those the build puts beside its module."""
    def files(top):
        return sorted(str(p.relative_to(top)) for p in pathlib.Path(top).rglob("*") if p.is_file())
    built = files(os.path.join(build_dir, "lib", "resources"))
    shipped = files(root + LIBDIR + "/resources")
    c.expect(built and shipped == built, "the module's resources are all shipped (%d files)" % len(built))


def check_manuals(c, root):
    """A manual page for every program on the path, each one free of formatting warnings."""
    for program in sorted(os.listdir(root + "/usr/bin")):
        pages = glob.glob(root + "/usr/share/man/man[1-8]/%s.[1-8].gz" % program)
        if not c.expect(len(pages) == 1, "%s has a manual page" % program):
            continue
        with gzip.open(pages[0], "rt") as f:
            source = f.read()
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", "-"], input=source, check=False,
                    env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        c.expect(shown.returncode == 0 and not shown.stderr.strip() and program in shown.stdout,
                 "%s's manual page formats cleanly%s" % (program, (": " + shown.stderr.strip()) if shown.stderr.strip() else ""))


def check_desktop_entries(c, root):
    """Each desktop entry starts a program of the package and names an icon of it."""
    for entry in sorted(glob.glob(root + "/usr/share/applications/*.desktop")):
        fields = dict(line.split("=", 1) for line in open(entry).read().splitlines() if "=" in line)
        name = os.path.basename(entry)
        program = fields.get("Exec", "").split(" ")[0]
        c.expect(os.path.isfile(root + "/usr/bin/" + program), "%s starts %s of the package" % (name, program or "nothing"))
        icon = fields.get("Icon", "")
        icons = glob.glob(root + "/usr/share/icons/hicolor/*/apps/%s.*" % icon) if icon else []
        c.expect(bool(icons), "%s's icon %s is in the package" % (name, icon or "(none)"))


def check_libraries(c, root):
    """Every program and library of the package finds the libraries it links."""
    for path in sorted(glob.glob(root + "/usr/bin/*") + glob.glob(root + LIBDIR + "/*")):
        if os.path.islink(path) or not os.path.isfile(path) or open(path, "rb").read(4) != b"\x7fELF":
            continue
        linked = run(["ldd", path], check=False)
        missing = [line.strip() for line in linked.stdout.splitlines() if "not found" in line]
        c.expect(linked.returncode == 0 and not missing,
                 "%s finds its libraries%s" % (path[len(root):], (": " + ", ".join(missing)) if missing else ""))


def check_staged_registration(c, root, work):
    """The unpacked tools register the unpacked module, found through its own run path."""
    env = dict(os.environ, VANTRO_REGISTRY=os.path.join(work, "registry"), HOME=work)
    module = root + MODULE
    registered = run([root + "/usr/bin/vantro-regsvr", "/s", module], check=False, env=env)
    c.expect(registered.returncode == 0, "the unpacked vantro-regsvr registers the unpacked module " + registered.stderr.strip())
    query = run([root + "/usr/bin/vantro-reg", "query", "HKCR\\CLSID\\%s\\InprocServer32" % HELPER, "/ve"],
                check=False, env=env)
    c.expect(module in query.stdout, "the helper's class names the module's path")


def check_control(c, control_dir, deb):
    fields = run(["dpkg-deb", "-f", deb]).stdout
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    names = [d.strip().split(" ")[0] for d in depends.group(1).split(",")] if depends else []
    for name in RUN_DEPENDS + ["libc6"]:
        c.expect(name in names, "the package depends on " + name)
    conffiles = open(os.path.join(control_dir, "conffiles")).read().split()
    etc = sorted("/" + str(p.relative_to(os.path.dirname(control_dir) + "/root"))
                 for p in pathlib.Path(os.path.dirname(control_dir), "root", "etc").rglob("*") if p.is_file())
    c.expect(conffiles == etc, "every file in /etc is a conffile (%s)" % ", ".join(etc))
    for script in ["postinst", "prerm", "postrm"]:
        path = os.path.join(control_dir, script)
        c.expect(os.access(path, os.X_OK) and run(["sh", "-n", path], check=False).returncode == 0,
                 "the %s script is an executable shell script" % script)


def check_lintian(c, deb):
    report = run(["lintian", "--tag-display-limit", "0", deb], check=False, timeout=600)
    lines = report.stdout.splitlines()
    errors = [line for line in lines if line.startswith("E:")]
    for line in lines:
        if line.startswith("W:"):
            print("        lintian " + line)
    c.expect(report.returncode in (0, 1) and not errors,
             "lintian reports no error" + "".join("\n          " + e for e in errors))


def contents(build_dir, out_dir):
    deb = find_deb(out_dir)
    c = Checks()
    with tempfile.TemporaryDirectory(prefix="vantro-package-") as work:
        root = os.path.join(work, "root")
        control = os.path.join(work, "control")
        run(["dpkg-deb", "-x", deb, root])
        run(["dpkg-deb", "-e", deb, control])
        check_control(c, control, deb)
        check_paths(c, root)
        check_resources(c, root, build_dir)
        check_manuals(c, root)
        check_desktop_entries(c, root)
        check_libraries(c, root)
        check_staged_registration(c, root, work)
    check_lintian(c, deb)
    return c.result()


# ---------------------------------------------------------------------------------------------
# install

class Machine:
    """The package installed on this machine and an ordinary user to try it with; whatever
    happens, close() purges the package and removes the user."""

    def __init__(self, work):
        self.work = work
        self.server = None

    def apt(self, *args):
        # root's own folders stay out of it: the install must not write into root's home
        env = dict(os.environ, HOME=os.path.join(self.work, "root-home"), DEBIAN_FRONTEND="noninteractive")
        for name in ("VANTRO_REGISTRY", "VANTRO_CONFIG", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        return run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"] + list(args),
                   check=False, env=env, timeout=900)

    def machine_reg(self, build_dir, *args):
        """The build's vantro-reg as root, on the machine's tree (root's own tree is empty)."""
        env = dict(os.environ, HOME=os.path.join(self.work, "root-home"))
        env.pop("VANTRO_REGISTRY", None)
        env.pop("XDG_CONFIG_HOME", None)
        return run([os.path.join(build_dir, "bin", "vantro-reg")] + list(args), check=False, env=env)

    def installed(self):
        status = run(["dpkg-query", "-W", "-f", "${db:Status-Status}", "vantro"], check=False)
        return status.returncode == 0 and status.stdout.strip() not in ("", "not-installed")

    def add_user(self):
        self.remove_user()
        home = os.path.join(self.work, "home")
        run(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group", TEST_USER])
        self.user = pwd.getpwnam(TEST_USER)
        self.home = home
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.chown(runtime, self.user.pw_uid, self.user.pw_gid)

    def remove_user(self):
        try:
            uid = pwd.getpwnam(TEST_USER).pw_uid
        except KeyError:
            return
        run(["pkill", "-KILL", "-U", str(uid)], check=False)
        run(["userdel", "--remove", TEST_USER], check=False)
        for leftover in glob.glob("/dev/shm/*"):
            try:
                if os.stat(leftover).st_uid == uid:
                    os.remove(leftover)
            except OSError:
                pass

    def as_user(self, argv, timeout=300):
        """argv run by the test user in a clean login-like environment, without root."""
        env = ["HOME=" + self.home, "USER=" + TEST_USER, "LOGNAME=" + TEST_USER, "PATH=/usr/bin:/bin",
               "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + os.path.join(self.home, "runtime"), "TMPDIR=" + self.home]
        return run(["runuser", "-u", TEST_USER, "--", "env", "-i"] + env + argv, check=False, timeout=timeout,
                   cwd=self.home)

    def start_world(self, source_dir, build_dir):
        """vantro-devserver with the demo world; the deployment file points the add-on at it."""
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        world = os.path.join(self.work, "world")
        run([sys.executable, os.path.join(source_dir, "scripts", "demo-world.py"), str(self.port), world])
        self.server = subprocess.Popen(
            [os.path.join(build_dir, "bin", "vantro-devserver"), "--port", str(self.port), "--root",
             os.path.join(world, "catalogue"), "--set", "priceoffers=" + os.path.join(world, "price-offers.json")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(400):
            try:
                urllib.request.urlopen("http://127.0.0.1:%d/__devserver/ping" % self.port, timeout=1).read()
                break
            except OSError:
                if self.server.poll() is not None:
                    raise Failure("vantro-devserver ended at once")
                time.sleep(0.05)
        else:
            raise Failure("vantro-devserver did not answer")
        # as an administrator deploys it: the conffile edited in place
        shutil.copyfile(os.path.join(world, "vantro.conf"), "/etc/vantro/vantro.conf")

    def close(self):
        if self.server:
            self.server.kill()
            self.server.wait()
        self.remove_user()
        if self.installed():
            self.apt("purge", "vantro")


def machine_tree_files():
    return sorted(str(p) for p in pathlib.Path(MACHINE_TREE).rglob("*")) if os.path.isdir(MACHINE_TREE) else []


def install(build_dir, out_dir):
    if os.geteuid() != 0 or os.environ.get("VANTRO_PACKAGE_TEST") != "1":
        print("skipped: installs the package into /usr; runs only as root with VANTRO_PACKAGE_TEST=1")
        return SKIPPED
    deb = os.path.abspath(find_deb(out_dir))
    source_dir = os.environ.get("VANTRO_SOURCE_DIR") or str(pathlib.Path(__file__).resolve().parents[2])
    c = Checks()
    # ctest ends a test that runs too long with SIGTERM or SIGKILL; the first still cleans up
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("interrupted"))
    with tempfile.TemporaryDirectory(prefix="vantro-install-") as work:
        os.chmod(work, 0o755)
        os.makedirs(os.path.join(work, "root-home"))
        machine = Machine(work)
        try:
            if machine.installed():
                print("purging the vantro package left by an earlier run")
                machine.apt("purge", "vantro")
            installed = machine.apt("install", deb)
            if not c.expect(installed.returncode == 0, "apt-get installs the package"):
                print(installed.stdout + installed.stderr)
                return c.result()
            for path, kind in EXPECTED:
                c.expect(os.path.lexists(path), "%s is installed" % path)

            machine.add_user()
            reg = lambda *args: machine.as_user(["vantro-reg"] + list(args))

            # per machine, by the package's postinst
            c.expect(os.listdir(os.path.join(work, "root-home")) == [],
                     "installing wrote nothing into root's own folders")
            bho = reg("query", BHO_KEY, "/v", "NoExplorer")
            c.expect(bho.returncode == 0 and "0x1" in bho.stdout,
                     "the user sees the Browser Helper Objects key in the machine's tree " + bho.stderr.strip())
            server = reg("query", "HKCR\\CLSID\\%s\\InprocServer32" % HELPER, "/ve")
            c.expect(MODULE in server.stdout, "the user sees the helper's class naming " + MODULE)
            c.expect(any(HELPER.lower() in f.lower() for f in machine_tree_files()),
                     "the helper's keys are in " + MACHINE_TREE)

            # the machine's tree is read-only to the user
            before = machine_tree_files()
            for what, argv, says in [
                ("add a value", ["add", "HKLM\\Software\\Vantro", "/v", "probe", "/d", "1", "/f"], "(error 5)"),
                ("delete the helper's key", ["delete", BHO_KEY, "/f"], "ERROR:"),
            ]:
                tried = reg(*argv)
                told = (tried.stdout + tried.stderr).strip()
                c.expect(tried.returncode != 0 and says in told, "the user cannot %s in the machine's tree: %s" % (what, told))
            touched = machine.as_user(["touch", os.path.join(MACHINE_TREE, "probe")])
            c.expect(touched.returncode != 0, "the user cannot create a file in " + MACHINE_TREE)
            c.expect(machine_tree_files() == before, "the machine's tree is unchanged by the user")

            # the browser as the user, in the demo world
            machine.start_world(source_dir, build_dir)
            browse = lambda url: machine.as_user(
                ["vantro-browser", "--timeout", "60", "--do", "wait", "--do", "report", url], timeout=240)
            first = browse("http://www.vantro.test:%d/tracking/" % machine.port)
            c.expect(first.returncode == 0, "the first start runs " + first.stderr.strip()[-400:])
            product = browse("http://shop.teapotcorner.test:%d/teapotcorner/product/blue-kettle-xl-2000.html" % machine.port)
            print(product.stdout)
            offers = re.search(r"overlay: shown, (\d+) offers", product.stdout)
            c.expect("status pane: Prices found" in product.stdout, "the status pane says \"Prices found\"")
            c.expect(offers is not None and int(offers.group(1)) > 0, "the panel shows the other stores' offers")

            # per user, without root
            own = machine.as_user(["vantro-regsvr", "/n", "/i:user", MODULE])
            c.expect(own.returncode == 0, "the user registers the module for themselves " + own.stderr.strip())
            mine = reg("query", "HKCU\\Software\\Classes\\CLSID\\%s\\InprocServer32" % HELPER, "/ve")
            c.expect(mine.returncode == 0 and MODULE in mine.stdout, "the user's own classes name the module")
            user_tree = pathlib.Path(machine.home, ".config", "vantro", "registry")
            c.expect(any(HELPER.lower() in str(p).lower() for p in user_tree.rglob("*")),
                     "the per-user registration is in %s" % user_tree)
            c.expect(machine_tree_files() == before, "the per-user registration left the machine's tree alone")

            # the game, off-screen
            game = machine.as_user(["zwirbel", "--headless", "--max-ticks", "20"])
            c.expect(game.returncode == 0, "zwirbel runs off-screen " + game.stderr.strip())

            # remove: unregistered; purge: nothing left
            removed = machine.apt("remove", "vantro")
            c.expect(removed.returncode == 0, "apt-get removes the package " + removed.stderr.strip()[-400:])
            gone = machine.machine_reg(build_dir, "query", BHO_KEY)
            c.expect(gone.returncode != 0, "removing unregistered the Browser Helper Object")
            purged = machine.apt("purge", "vantro")
            c.expect(purged.returncode == 0, "apt-get purges the package " + purged.stderr.strip()[-400:])
            c.expect(not machine.installed(), "dpkg no longer knows the package")
            for path in [p for p, _ in EXPECTED] + [LIBDIR, "/etc/vantro", "/var/lib/vantro", "/usr/share/doc/vantro"]:
                c.expect(not os.path.lexists(path), "%s is gone" % path)
        finally:
            machine.close()
    return c.result()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("build", "contents", "install"):
        sys.stderr.write(__doc__)
        return 2
    command, build_dir, out_dir = sys.argv[1:]
    try:
        return {"build": build, "contents": contents, "install": install}[command](build_dir, out_dir)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
