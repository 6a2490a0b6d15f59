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
PROGRAMS = ["vantro-browser", "vantro-reg", "vantro-regsvr", "vantro-catalogue", "vantro-catalogue-services",
            "vantro-catalogue-name", "vantro-settings", "zwirbel"]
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

    def expect(self, ok, what, detail=""):
        """Records one expectation; detail (output that tells why) is shown only if it failed."""
        print(("ok:     " if ok else "FAILED: ") + what)
        if not ok:
            if detail.strip():
                print("\n".join("          " + line for line in detail.strip().splitlines()[-20:]))
            self.failed.append(what)
        return ok

    def result(self):
        if self.failed:
            print("\nfailed:")
            for what in self.failed:
                print("  " + what)
            return 1
        return 0


# ---------------------------------------------------------------------------------------------
# build

def build(build_dir, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    run([os.environ.get("CPACK", "cpack"), "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out_dir])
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
                 "%s's manual page formats cleanly" % program, shown.stderr)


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
                 "%s finds its libraries" % path[len(root):], "\n".join(missing) or linked.stderr)


def check_staged_registration(c, root, work):
    """The unpacked tools register the unpacked module, found through its own run path."""
    env = dict(os.environ, VANTRO_REGISTRY=os.path.join(work, "registry"), HOME=work)
    module = root + MODULE
    registered = run([root + "/usr/bin/vantro-regsvr", "/s", module], check=False, env=env)
    c.expect(registered.returncode == 0, "the unpacked vantro-regsvr registers the unpacked module", registered.stderr)
    query = run([root + "/usr/bin/vantro-reg", "query", "HKCR\\CLSID\\%s\\InprocServer32" % HELPER, "/ve"],
                check=False, env=env)
    c.expect(module in query.stdout, "the helper's class names the module's path")


def check_control(c, root, control_dir, deb):
    """The package's fields and maintainer scripts, and the conffiles beside what is in /etc."""
    fields = run(["dpkg-deb", "-f", deb]).stdout
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    names = [d.strip().split(" ")[0] for d in depends.group(1).split(",")] if depends else []
    for name in RUN_DEPENDS + ["libc6"]:
        c.expect(name in names, "the package depends on " + name)
    listed = os.path.join(control_dir, "conffiles")
    conffiles = open(listed).read().split() if os.path.exists(listed) else []
    etc = sorted("/" + str(p.relative_to(root)) for p in pathlib.Path(root, "etc").rglob("*") if p.is_file())
    c.expect(conffiles == etc, "every file in /etc is a conffile (%s)" % ", ".join(etc))
    for script in ["postinst", "prerm", "postrm"]:
        path = os.path.join(control_dir, script)
        c.expect(os.access(path, os.X_OK) and run(["sh", "-n", path], check=False).returncode == 0,
                 "the %s script is an executable shell script" % script)


def check_lintian(c, deb):
    # lintian leaves a cache file of its own in the temporary folder: it gets one that goes.
    with tempfile.TemporaryDirectory(prefix="vantro-lintian-") as temp:
        report = run(["lintian", "--tag-display-limit", "0", deb], check=False, timeout=600,
                     env=dict(os.environ, TMPDIR=temp))
    lines = report.stdout.splitlines()
    errors = [line for line in lines if line.startswith("E:")]
    for line in lines:
        if line.startswith("W:"):
            print("        lintian " + line)
    c.expect(report.returncode in (0, 1) and not errors,
             "lintian reports no error", "\n".join(errors) or report.stderr)


def contents(build_dir, out_dir):
    deb = find_deb(out_dir)
    c = Checks()
    with tempfile.TemporaryDirectory(prefix="vantro-package-") as work:
        root = os.path.join(work, "root")
        control = os.path.join(work, "control")
        run(["dpkg-deb", "-x", deb, root])
        run(["dpkg-deb", "-e", deb, control])
        check_control(c, root, control, deb)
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

def accounts(argv):
    """useradd or userdel, again while another program (a test beside this one) holds the
    lock of the password files."""
    for _ in range(100):
        done = run(argv, check=False)
        if done.returncode not in (1, 10) or "lock" not in done.stderr:
            return done
        time.sleep(0.1)
    return done


class Interruption:
    """SIGTERM (ctest ends a test that runs too long so) ends the test through its clean-up,
    but never in the middle of apt-get: dpkg cut off half-way leaves a package that neither
    installs nor purges. While apt-get runs, the signal waits for it."""

    def __init__(self):
        self.holding = False
        self.pending = False
        self.stopping = False  # once the clean-up runs, it runs to its end
        signal.signal(signal.SIGTERM, self.received)

    def received(self, *_):
        if self.holding:
            self.pending = True
        elif not self.stopping:
            self.stop()

    def stop(self):
        self.stopping = True
        sys.exit("interrupted")

    def hold(self, call):
        self.holding = True
        try:
            return call()
        finally:
            self.holding = False
            if self.pending and not self.stopping:
                self.stop()


class Machine:
    """The package installed on this machine and an ordinary user to try it with; whatever
    happens, close() purges the package and removes the user."""

    def __init__(self, work, deb):
        self.work = work
        self.deb = deb
        self.server = None
        self.interruption = Interruption()

    def root_env(self):
        """root's environment, but with an empty home of its own and no private registry or
        configuration: what the package does as root must land in the machine's folders."""
        env = dict(os.environ, HOME=os.path.join(self.work, "root-home"), DEBIAN_FRONTEND="noninteractive")
        for name in ("VANTRO_REGISTRY", "VANTRO_MACHINE_REGISTRY", "VANTRO_USER_REGISTRY", "VANTRO_CONFIG",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        return env

    def packaging(self, argv):
        # in a session of its own, so that nothing sent to the test's process group reaches dpkg
        return self.interruption.hold(
            lambda: run(argv, check=False, env=self.root_env(), timeout=300, start_new_session=True))

    def apt(self, *args):
        return self.packaging(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=120", "--no-install-recommends"] + list(args))

    def purge(self):
        """Purges the package, also one that an earlier run left half-installed."""
        if self.installed():
            self.apt("purge", "vantro")
        if self.installed():  # dpkg wants it whole again before it lets it go
            self.packaging(["dpkg", "-i", self.deb])
            self.apt("purge", "vantro")

    def reg(self, *args):
        return self.as_user(["vantro-reg"] + list(args))

    def machine_reg(self, build_dir, *args):
        """The build's vantro-reg as root, on the machine's tree (root's own tree is empty)."""
        return run([os.path.join(build_dir, "bin", "vantro-reg")] + list(args), check=False, env=self.root_env())

    def installed(self):
        status = run(["dpkg-query", "-W", "-f", "${db:Status-Status}", "vantro"], check=False)
        return status.returncode == 0 and status.stdout.strip() not in ("", "not-installed")

    def add_user(self):
        self.remove_user()
        home = os.path.join(self.work, "home")
        made = accounts(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group", TEST_USER])
        if made.returncode != 0:
            raise Failure("useradd exited with %d: %s" % (made.returncode, made.stderr.strip()))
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
        accounts(["userdel", "--remove", TEST_USER])
        for leftover in glob.glob("/dev/shm/*"):
            try:
                if os.stat(leftover).st_uid == uid:
                    os.remove(leftover)
            except OSError:
                pass

    def as_user(self, argv, timeout=300):
        """argv run by the test user in a clean login-like environment, without root."""
        env = ["HOME=" + self.home, "USER=" + TEST_USER, "LOGNAME=" + TEST_USER, "PATH=/usr/bin:/bin",
               "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + os.path.join(self.home, "runtime"), "TMPDIR=" + self.home,
               # the demo's shops are served on 127.0.0.1 under .test names, and nothing else resolves
               "VANTRO_HOST_RULES=MAP *.test 127.0.0.1, MAP * ~NOTFOUND"]
        return run(["runuser", "-u", TEST_USER, "--", "env", "-i"] + env + argv, check=False, timeout=timeout,
                   cwd=self.home)

    def start_world(self, source_dir, build_dir):
        """vantro-devserver with the demo world; the deployment file points the add-on at it.
        The world's addresses carry the port, chosen before the server starts: when another
        process takes it in between, the world is made again on a new one."""
        local = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        for attempt in range(5):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                self.port = s.getsockname()[1]
            world = os.path.join(self.work, "world-%d" % attempt)
            run([sys.executable, os.path.join(source_dir, "scripts", "demo-world.py"), str(self.port), world])
            self.server = subprocess.Popen(
                [os.path.join(build_dir, "bin", "vantro-devserver"), "--port", str(self.port), "--root",
                 os.path.join(world, "catalogue"), "--set", "priceoffers=" + os.path.join(world, "price-offers.json")],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(400):
                if self.server.poll() is not None:
                    break  # the port was taken
                try:
                    local.open("http://127.0.0.1:%d/__devserver/ping" % self.port, timeout=1).read()
                except OSError:
                    time.sleep(0.05)
                    continue
                # as an administrator deploys it: the conffile edited in place
                shutil.copyfile(os.path.join(world, "vantro.conf"), "/etc/vantro/vantro.conf")
                return
            else:
                raise Failure("vantro-devserver did not answer")
        raise Failure("vantro-devserver could not start")

    def close(self):
        if self.server:
            self.server.kill()
            self.server.wait()
        self.remove_user()
        self.purge()


def machine_tree_files():
    return sorted(str(p) for p in pathlib.Path(MACHINE_TREE).rglob("*")) if os.path.isdir(MACHINE_TREE) else []


def check_machine_registration(c, machine):
    """The postinst registered the module into the machine's tree, which every user reads."""
    c.expect(os.listdir(os.path.join(machine.work, "root-home")) == [], "installing wrote nothing into root's own folders")
    c.expect(any(HELPER.lower() in f.lower() for f in machine_tree_files()), "the helper's keys are in " + MACHINE_TREE)
    bho = machine.reg("query", BHO_KEY, "/v", "NoExplorer")
    c.expect(bho.returncode == 0 and "0x1" in bho.stdout,
             "the user sees the Browser Helper Objects key in the machine's tree", bho.stderr)
    server = machine.reg("query", "HKCR\\CLSID\\%s\\InprocServer32" % HELPER, "/ve")
    c.expect(MODULE in server.stdout, "the user sees the helper's class naming " + MODULE)


def check_machine_tree_read_only(c, machine):
    """Neither the registry tools nor the file system let the user change the machine's tree."""
    before = machine_tree_files()
    c.expect(bool(before) and os.stat(MACHINE_TREE).st_uid == 0, MACHINE_TREE + " is root's")
    for what, argv in [
        ("add a value", ["add", "HKLM\\Software\\Vantro", "/v", "probe", "/d", "1", "/f"]),
        ("delete the helper's key", ["delete", BHO_KEY, "/f"]),
    ]:
        tried = machine.reg(*argv)
        told = (tried.stdout + tried.stderr).strip()
        # error 5, as the platform words it
        c.expect(tried.returncode != 0 and "Access is denied" in told, "the user cannot %s in the machine's tree" % what, told)
    touched = machine.as_user(["touch", os.path.join(MACHINE_TREE, "probe")])
    c.expect(touched.returncode != 0, "the user cannot create a file in " + MACHINE_TREE)
    c.expect(machine_tree_files() == before, "the machine's tree is unchanged by the user")


def check_reinstall_keeps_deployment(c, machine, deb):
    """Installing again, as an upgrade does, unregisters and registers again and keeps the
    administrator's deployment file."""
    edited = open("/etc/vantro/vantro.conf").read()
    again = machine.apt("install", "--reinstall", deb)
    c.expect(again.returncode == 0, "apt-get installs the package again", again.stdout + again.stderr)
    c.expect(open("/etc/vantro/vantro.conf").read() == edited, "the edited /etc/vantro/vantro.conf is kept")
    c.expect(machine.reg("query", BHO_KEY).returncode == 0, "the module is still registered per machine")


def check_browsing(c, machine):
    """The installed browser, run by the user, shows offers on a demo shop's product page."""
    browse = lambda url: machine.as_user(
        ["vantro-browser", "--timeout", "60", "--do", "wait", "--do", "report", url], timeout=240)
    # the first start: the notification and the demo page; the catalogue arrives meanwhile
    first = browse("http://www.vantro.test:%d/tracking/" % machine.port)
    c.expect(first.returncode == 0, "the first start runs", first.stderr)
    product = browse("http://shop.teapotcorner.test:%d/teapotcorner/product/blue-kettle-xl-2000.html" % machine.port)
    offers = re.search(r"overlay: shown, (\d+) offers", product.stdout)
    told = product.stdout + product.stderr
    c.expect("status pane: Prices found" in product.stdout, "the status pane says \"Prices found\"", told)
    c.expect(offers is not None and int(offers.group(1)) > 0, "the panel shows the other stores' offers", told)


def check_user_registration(c, machine):
    """The user registers the module for themselves alone, without root."""
    before = machine_tree_files()
    own = machine.as_user(["vantro-regsvr", "/n", "/i:user", MODULE])
    c.expect(own.returncode == 0, "the user registers the module for themselves", own.stderr)
    mine = machine.reg("query", "HKCU\\Software\\Classes\\CLSID\\%s\\InprocServer32" % HELPER, "/ve")
    c.expect(mine.returncode == 0 and MODULE in mine.stdout, "the user's own classes name the module")
    user_tree = pathlib.Path(machine.home, ".config", "vantro", "registry")
    c.expect(any(HELPER.lower() in str(p).lower() for p in user_tree.rglob("*")),
             "the per-user registration is in %s" % user_tree)
    c.expect(machine_tree_files() == before, "the per-user registration left the machine's tree alone")


def check_tools(c, machine):
    """The other programs, as the user runs them."""
    page = os.path.join(machine.work, "page.html")
    with open(page, "w") as f:
        f.write("<html><body><div id='x'><h1>Blue Kettle XL</h1></div></body></html>")
    os.chmod(page, 0o644)
    name = machine.as_user(["vantro-catalogue", "name", "--xpath", "//div[@id='x']/h1", page])
    c.expect(name.returncode == 0 and name.stdout.strip() == "blue kettle xl",
             "vantro-catalogue reads a product name out of a page", name.stdout + name.stderr)
    settings = machine.as_user(["vantro-settings"])
    shown = re.search(r"^Configuration: *(.*)$", settings.stdout, re.M)
    c.expect(settings.returncode == 0 and shown is not None and os.path.realpath(shown.group(1)) == "/etc/vantro/vantro.conf",
             "vantro-settings reads /etc/vantro/vantro.conf", settings.stdout + settings.stderr)
    game = machine.as_user(["zwirbel", "--headless", "--max-ticks", "20"])
    c.expect(game.returncode == 0, "zwirbel runs off-screen", game.stderr)


def check_remove_and_purge(c, machine, build_dir, shipped):
    removed = machine.apt("remove", "vantro")
    c.expect(removed.returncode == 0, "apt-get removes the package", removed.stdout + removed.stderr)
    c.expect(machine.machine_reg(build_dir, "query", BHO_KEY).returncode != 0,
             "removing unregistered the Browser Helper Object")
    purged = machine.apt("purge", "vantro")
    c.expect(purged.returncode == 0, "apt-get purges the package", purged.stdout + purged.stderr)
    c.expect(not machine.installed(), "dpkg no longer knows the package")
    # the shared folders (/usr/bin, ...) stay; every file and the package's own folders go
    left = [p for p in shipped if os.path.lexists(p) and not os.path.isdir(p)]
    left += [d for d in (LIBDIR, "/etc/vantro", "/var/lib/vantro", "/usr/share/doc/vantro") if os.path.lexists(d)]
    c.expect(not left, "nothing of the package is left", "\n".join(left))


def install(build_dir, out_dir):
    if os.geteuid() != 0 or os.environ.get("VANTRO_PACKAGE_TEST") != "1":
        print("skipped: installs the package into /usr; runs only as root with VANTRO_PACKAGE_TEST=1")
        return SKIPPED
    deb = os.path.abspath(find_deb(out_dir))
    source_dir = os.environ.get("VANTRO_SOURCE_DIR") or str(pathlib.Path(__file__).resolve().parents[2])
    c = Checks()
    with tempfile.TemporaryDirectory(prefix="vantro-install-") as work:
        os.chmod(work, 0o755)
        os.makedirs(os.path.join(work, "root-home"))
        machine = Machine(work, deb)
        try:
            if machine.installed():
                print("purging the vantro package left by an earlier run")
                machine.purge()
            installed = machine.apt("install", deb)
            if not c.expect(installed.returncode == 0, "apt-get installs the package", installed.stdout + installed.stderr):
                return c.result()
            shipped = run(["dpkg-query", "-L", "vantro"]).stdout.split()
            for path, kind in EXPECTED:
                c.expect(path in shipped and os.path.lexists(path), "%s is installed" % path)
            machine.add_user()
            check_machine_registration(c, machine)
            check_machine_tree_read_only(c, machine)
            machine.start_world(source_dir, build_dir)
            check_reinstall_keeps_deployment(c, machine, deb)
            check_browsing(c, machine)
            check_user_registration(c, machine)
            check_tools(c, machine)
            check_remove_and_purge(c, machine, build_dir, shipped)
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
    except FileNotFoundError as e:
        print("FAILED: %s is not installed (make deps installs what scripts/deps lists)" % e.filename)
        return 1


if __name__ == "__main__":
    sys.exit(main())
