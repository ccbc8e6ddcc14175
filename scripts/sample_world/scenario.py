"""The scenario world: a small CentOS 7 server and the Norvane repositories it moves to.

Every package here stands for one situation the upgrade check has to handle; the comment
beside it says which. The bench filler (filler.py) adds generated packages around it.
"""

from .model import Package

SRC_DIST = "centos7.9"
DST_DIST = "Norvane6.2-LTS"
ARCH = "x86_64"

# Roles of the installed packages: official ones ship with the source distribution (the
# knowledge base's copy of its repository lists them), the others came from elsewhere.
OFFICIAL = "official"
THIRD_PARTY = "third-party"


def _p(name, evr, arch=ARCH, **kw):
    return Package.from_evr(name, evr, arch, **kw)


def installed():
    """The packages of the source system, each with its origin."""
    el7 = [
        # Swapped for the destination's own release and logo packages.
        _p("centos-release", "7-9.2009.1.el7.centos",
           provides=["system-release = 7-9", "redhat-release = 7-9", "centos-release(upstream) = 7.9"],
           files=["/etc/centos-release", "/etc/os-release", "/etc/system-release"]),
        _p("centos-logos", "70.0.6-3.el7.centos", "noarch",
           provides=["system-logos = 70.0.6", "redhat-logos = 70.0.6"],
           files=["/usr/share/pixmaps/system-logo-white.png"]),
        # The base of every system, upgraded by name.
        _p("filesystem", "3.2-25.el7", files=["/etc/filesystem.conf"]),
        _p("setup", "2.8.71-11.el7", "noarch", files=["/etc/passwd", "/etc/group"]),
        _p("bash", "4.2.46-34.el7", requires=["glibc >= 2.17", "ncurses-libs"],
           provides=["/bin/sh", "config(bash) = 4.2.46-34.el7"],
           files=["/usr/bin/bash", "/usr/bin/sh", "/etc/skel/.bashrc"]),
        _p("ncurses-libs", "5.9-14.20130511.el7_4", requires=["glibc"],
           provides=["libncurses.so.5()(64bit)", "libtinfo.so.5()(64bit)"],
           files=["/usr/lib64/libncurses.so.5", "/usr/lib64/libtinfo.so.5"]),
        _p("coreutils", "8.22-24.el7_9.2", requires=["glibc >= 2.17", "/usr/bin/bash"],
           files=["/usr/bin/ls", "/usr/bin/cp", "/usr/bin/mv"]),
        # A 64-bit build with its 32-bit twin: the i686 one is a duplicate.
        _p("glibc", "2.17-317.el7", requires=["glibc-common = 2.17-317.el7"],
           provides=["libc.so.6()(64bit)", "rtld(GNU_HASH)"],
           files=["/usr/lib64/libc.so.6", "/usr/sbin/ldconfig"]),
        _p("glibc", "2.17-317.el7", "i686", provides=["libc.so.6", "rtld(GNU_HASH)"],
           files=["/usr/lib/libc.so.6"]),
        _p("glibc-common", "2.17-317.el7", requires=["glibc = 2.17-317.el7"],
           files=["/usr/bin/locale", "/usr/bin/iconv"]),
        # A lone 32-bit package: mapped like any other (nothing carries its name).
        _p("compat-libstdc++-33", "3.2.3-72.el7", "i686",
           provides=["libstdc++.so.5"], files=["/usr/lib/libstdc++.so.5"]),
        _p("openssl-libs", "1:1.0.2k-19.el7", requires=["glibc"],
           provides=["libssl.so.10()(64bit)", "libcrypto.so.10()(64bit)"],
           files=["/usr/lib64/libssl.so.10", "/usr/lib64/libcrypto.so.10"]),
        _p("openssl", "1:1.0.2k-19.el7", requires=["openssl-libs = 1:1.0.2k-19.el7"],
           files=["/usr/bin/openssl"]),
        # Two installed kernels and a kernel-prefixed package the destination lacks.
        _p("kernel", "3.10.0-1127.el7", provides=["kernel-x86_64 = 3.10.0-1127.el7"],
           files=["/boot/vmlinuz-3.10.0-1127.el7.x86_64",
                  "/lib/modules/3.10.0-1127.el7.x86_64/modules.dep"]),
        _p("kernel", "3.10.0-1160.el7", provides=["kernel-x86_64 = 3.10.0-1160.el7"],
           files=["/boot/vmlinuz-3.10.0-1160.el7.x86_64",
                  "/lib/modules/3.10.0-1160.el7.x86_64/modules.dep"]),
        _p("kernel-tools", "3.10.0-1160.el7", requires=["kernel-tools-libs = 3.10.0-1160.el7"],
           files=["/usr/bin/cpupower", "/usr/bin/turbostat"]),
        _p("kernel-tools-libs", "3.10.0-1160.el7", provides=["libcpupower.so.0()(64bit)"],
           files=["/usr/lib64/libcpupower.so.0"]),
        _p("kernel-abi-whitelists", "3.10.0-1160.el7", "noarch",
           files=["/usr/lib/modules/kabi-rhel70/kabi_whitelist_x86_64"]),
        # Removed before the upgrade by configuration.
        _p("sysvinit-tools", "2.88-14.dsf.el7", files=["/usr/bin/last", "/usr/sbin/pidof"]),
        _p("perl-Time-HiRes", "4:1.9725-3.el7", requires=["perl"],
           provides=["perl(Time::HiRes) = 1.9725"],
           files=["/usr/lib64/perl5/Time/HiRes.pm"]),
        _p("perl", "4:5.16.3-299.el7_9", requires=["glibc"],
           provides=["perl(strict)", "perl(warnings)", "/usr/bin/perl"],
           files=["/usr/bin/perl", "/usr/share/perl5/strict.pm"]),
        # The configured require grub2-common >= 1:2.04-8 is met only after the upgrade.
        _p("grub2-common", "1:2.02-0.87.el7.centos.7", "noarch",
           files=["/etc/grub.d/00_header", "/usr/share/grub/grub-mkconfig_lib"]),
        _p("grub2-tools", "1:2.02-0.87.el7.centos.7", requires=["grub2-common = 1:2.02-0.87.el7.centos.7"],
           files=["/usr/sbin/grub2-mkconfig", "/usr/bin/grub2-editenv"]),
        # The package manager stack: yum is replaced by dnf, rpm is upgraded.
        _p("rpm", "4.11.3-45.el7", requires=["rpm-libs = 4.11.3-45.el7", "popt"],
           files=["/usr/bin/rpm", "/usr/lib/rpm/macros"]),
        _p("rpm-libs", "4.11.3-45.el7", requires=["popt"], provides=["librpm.so.3()(64bit)"],
           files=["/usr/lib64/librpm.so.3"]),
        _p("popt", "1.13-16.el7", provides=["libpopt.so.0()(64bit)"],
           files=["/usr/lib64/libpopt.so.0"]),
        _p("yum", "3.4.3-168.el7.centos", "noarch", requires=["python >= 2.4", "rpm >= 4.11"],
           files=["/usr/bin/yum", "/etc/yum.conf"]),
        _p("python", "2.7.5-90.el7", requires=["python-libs = 2.7.5-90.el7"],
           provides=["python(abi) = 2.7", "/usr/bin/python"], files=["/usr/bin/python2.7"]),
        _p("python-libs", "2.7.5-90.el7", provides=["libpython2.7.so.1.0()(64bit)"],
           files=["/usr/lib64/libpython2.7.so.1.0"]),
        # Renamed: the destination ships python3-six, which obsoletes python-six.
        _p("python-six", "1.9.0-2.el7", "noarch", requires=["python(abi) = 2.7"],
           files=["/usr/lib/python2.7/site-packages/six.py"]),
        # Obsoleted by two destination packages of different names.
        _p("ntpdate", "4.2.6p5-29.el7.centos.2", requires=["glibc"],
           files=["/usr/sbin/ntpdate"]),
        # Upgraded, and the upgrade drags in requires, recommends and rich dependencies.
        _p("systemd", "219-78.el7_9.7", requires=["systemd-libs = 219-78.el7_9.7", "bash"],
           files=["/usr/bin/systemctl", "/usr/lib/systemd/systemd"]),
        _p("systemd-libs", "219-78.el7_9.7", provides=["libsystemd.so.0()(64bit)"],
           files=["/usr/lib64/libsystemd.so.0"]),
        _p("NetworkManager", "1:1.18.8-2.el7_9", requires=["systemd"],
           files=["/usr/sbin/NetworkManager"]),
        _p("tuned", "2.11.0-11.el7_9", "noarch", requires=["python", "systemd"],
           files=["/usr/sbin/tuned", "/etc/tuned/tuned-main.conf"]),
        _p("man-db", "2.6.3-11.el7", requires=["bash"], files=["/usr/bin/man"]),
        _p("nmap-ncat", "2:6.40-19.el7", requires=["openssl-libs"],
           provides=["nc"], files=["/usr/bin/ncat", "/usr/bin/nc"]),
        # Leftovers: nothing in the destination replaces them.
        _p("compat-openssl10-libs", "1:1.0.2o-3.el7", requires=["glibc"],
           provides=["libssl.so.10(OPENSSL_1.0.2)(64bit)"],
           files=["/usr/lib64/compat-openssl10/libssl.so.10"]),
        _p("python-requests", "2.6.0-10.el7", "noarch", requires=["python(abi) = 2.7", "python-six"],
           files=["/usr/lib/python2.7/site-packages/requests/__init__.py"]),
        _p("mysql-libs", "5.1.73-8.el7", provides=["libmysqlclient.so.16()(64bit)"],
           files=["/usr/lib64/mysql/libmysqlclient.so.16"]),
    ]
    third = [
        # Newer than anything the destination ships: a lower destination version.
        _p("nginx", "1:1.24.0-1.el7.ngx", requires=["openssl-libs", "glibc"],
           files=["/usr/sbin/nginx", "/etc/nginx/nginx.conf"]),
        # From EPEL: only the destination's community repository carries it.
        _p("htop", "2.2.0-3.el7", requires=["ncurses-libs"], files=["/usr/bin/htop"]),
        # From EPEL: the community repository has only an older build.
        _p("axel", "2.17.10-1.el7", requires=["openssl-libs"], files=["/usr/bin/axel"]),
        # The user's business software and its own library.
        _p("acme-billing", "3.2.1-1.el7", requires=["acme-core >= 3.0", "libacme-core.so.1()(64bit)",
                                                    "openssl-libs >= 1:1.0.2", "/usr/bin/perl"],
           files=["/opt/acme/bin/billing", "/usr/bin/acme-billing", "/opt/acme/etc/billing.conf"]),
        _p("acme-core", "3.2.1-1.el7", provides=["libacme-core.so.1()(64bit)"],
           requires=["glibc >= 2.17"], files=["/opt/acme/lib/libacme-core.so.1"]),
        # A leftover agent whose requires the destination cannot meet.
        _p("acme-agent", "1.4-2.el7", "noarch", requires=["python-requests", "python(abi) = 2.7"],
           files=["/opt/acme/agent/agent.py", "/usr/bin/acme-agent"]),
        # A leftover that owns a file a destination package also installs.
        _p("ncat-static", "7.80-1.el7", files=["/usr/bin/ncat-static", "/usr/share/ncat/ca-bundle.crt"]),
    ]
    return [(p, OFFICIAL) for p in el7] + [(p, THIRD_PARTY) for p in third]


def destination():
    """The destination distribution's repository."""
    nv = [
        _p("norvane-release", "6.2-1.nv6", provides=["system-release = 6.2", "redhat-release = 6.2"],
           obsoletes=["centos-release < 8"], files=["/etc/norvane-release", "/etc/os-release"]),
        _p("norvane-logos", "6.2-1.nv6", "noarch", provides=["system-logos = 6.2"],
           obsoletes=["centos-logos < 80"], files=["/usr/share/pixmaps/system-logo-white.png"]),
        _p("filesystem", "3.16-2.nv6", files=["/etc/filesystem.conf"]),
        _p("setup", "2.13.7-7.nv6", "noarch", files=["/etc/passwd", "/etc/group"]),
        # Rich require (or); recommends; a supplement below picks bash-completion.
        _p("bash", "5.1.8-6.nv6", requires=["(glibc-minimal-langpack or glibc-all-langpacks)",
                                            "ncurses-libs >= 6", "filesystem >= 3"],
           recommends=["bash-doc"], provides=["/bin/sh", "config(bash) = 5.1.8-6.nv6"],
           files=["/usr/bin/bash", "/usr/bin/sh", "/etc/skel/.bashrc"]),
        _p("bash-doc", "5.1.8-6.nv6", "noarch", files=["/usr/share/doc/bash/bash.html"]),
        _p("bash-completion", "1:2.11-4.nv6", "noarch", supplements=["bash"],
           files=["/usr/share/bash-completion/bash_completion"]),
        _p("ncurses-libs", "6.3-5.20220501.nv6", requires=["glibc"],
           provides=["libncursesw.so.6()(64bit)", "libtinfo.so.6()(64bit)"],
           files=["/usr/lib64/libncursesw.so.6", "/usr/lib64/libtinfo.so.6"]),
        # Rich require (with); a file require.
        _p("coreutils", "9.0-8.nv6", requires=["(coreutils-common >= 9.0 with coreutils-common < 10)",
                                               "/usr/bin/bash", "glibc >= 2.34"],
           files=["/usr/bin/ls", "/usr/bin/cp", "/usr/bin/mv"]),
        _p("coreutils-common", "9.0-8.nv6", "noarch", files=["/usr/share/coreutils/README"]),
        _p("glibc", "2.34-60.nv6", requires=["glibc-common = 2.34-60.nv6"],
           provides=["libc.so.6()(64bit)", "rtld(GNU_HASH)"],
           files=["/usr/lib64/libc.so.6", "/usr/sbin/ldconfig"]),
        _p("glibc-common", "2.34-60.nv6", requires=["glibc = 2.34-60.nv6"],
           files=["/usr/bin/locale", "/usr/bin/iconv"]),
        _p("glibc-minimal-langpack", "2.34-60.nv6", requires=["glibc-common = 2.34-60.nv6"],
           files=["/usr/share/locale/C.utf8/LC_CTYPE"]),
        _p("glibc-all-langpacks", "2.34-60.nv6", requires=["glibc-common = 2.34-60.nv6"],
           files=["/usr/lib/locale/locale-archive"]),
        # Two builds of one name: the newest is chosen.
        _p("openssl-libs", "1:1.1.1m-15.nv6", requires=["glibc", "ca-certificates"],
           provides=["libssl.so.1.1()(64bit)", "libcrypto.so.1.1()(64bit)"],
           files=["/usr/lib64/libssl.so.1.1", "/usr/lib64/libcrypto.so.1.1"]),
        _p("openssl-libs", "1:1.1.1m-20.nv6", requires=["glibc", "ca-certificates"],
           provides=["libssl.so.1.1()(64bit)", "libcrypto.so.1.1()(64bit)"],
           files=["/usr/lib64/libssl.so.1.1", "/usr/lib64/libcrypto.so.1.1"]),
        _p("openssl", "1:1.1.1m-20.nv6", requires=["openssl-libs = 1:1.1.1m-20.nv6"],
           files=["/usr/bin/openssl"]),
        _p("ca-certificates", "2022.2.54-1.nv6", "noarch", files=["/etc/pki/tls/certs/ca-bundle.crt"]),
        # The new kernel conflicts with a kernel-prefixed leftover.
        _p("kernel", "5.10.0-60.18.0.50.nv6", conflicts=["kernel-abi-whitelists"],
           requires=["linux-firmware >= 20200619"],
           files=["/boot/vmlinuz-5.10.0-60.18.0.50.nv6.x86_64",
                  "/lib/modules/5.10.0-60.18.0.50.nv6.x86_64/modules.dep"]),
        _p("linux-firmware", "20211027-1.nv6", "noarch", files=["/usr/lib/firmware/README"]),
        _p("kernel-tools", "5.10.0-60.18.0.50.nv6",
           requires=["kernel-tools-libs = 5.10.0-60.18.0.50.nv6"],
           files=["/usr/bin/cpupower", "/usr/bin/turbostat"]),
        _p("kernel-tools-libs", "5.10.0-60.18.0.50.nv6", provides=["libcpupower.so.1()(64bit)"],
           files=["/usr/lib64/libcpupower.so.1"]),
        _p("perl", "4:5.34.0-3.nv6", requires=["glibc", "perl-libs = 4:5.34.0-3.nv6"],
           provides=["perl(strict)", "perl(warnings)", "/usr/bin/perl"],
           files=["/usr/bin/perl"]),
        _p("perl-libs", "4:5.34.0-3.nv6", files=["/usr/share/perl5/strict.pm"]),
        _p("perl-Time-HiRes", "4:1.9764-459.nv6", requires=["perl-libs"],
           files=["/usr/lib64/perl5/Time/HiRes.pm"]),
        _p("grub2-common", "1:2.06-2.nv6", "noarch",
           files=["/etc/grub.d/00_header", "/usr/share/grub/grub-mkconfig_lib"]),
        _p("grub2-tools", "1:2.06-2.nv6", requires=["grub2-common = 1:2.06-2.nv6", "/usr/bin/bash"],
           files=["/usr/sbin/grub2-mkconfig", "/usr/bin/grub2-editenv"]),
        # The destination's rpm: its requires make the package manager's dependency list.
        _p("rpm", "4.17.0-3.nv6", requires=["rpm-libs = 4.17.0-3.nv6", "popt >= 1.18",
                                            "/usr/bin/bash", "(rpm-plugin-selinux if selinux-policy)"],
           files=["/usr/bin/rpm", "/usr/lib/rpm/macros"]),
        _p("rpm-libs", "4.17.0-3.nv6", requires=["popt >= 1.18", "zstd-libs"],
           provides=["librpm.so.9()(64bit)"], files=["/usr/lib64/librpm.so.9"]),
        _p("rpm-plugin-selinux", "4.17.0-3.nv6", requires=["rpm-libs = 4.17.0-3.nv6"],
           files=["/usr/lib64/rpm-plugins/selinux.so"]),
        _p("popt", "1.18-2.nv6", provides=["libpopt.so.0()(64bit)"], files=["/usr/lib64/libpopt.so.0"]),
        _p("zstd-libs", "1.5.2-1.nv6", provides=["libzstd.so.1()(64bit)"],
           files=["/usr/lib64/libzstd.so.1"]),
        # dnf replaces yum; a compatibility yum of the same name exists too.
        _p("dnf", "4.10.0-3.nv6", "noarch",
           requires=["python3-dnf = 4.10.0-3.nv6", "/usr/bin/python3",
                     "(python3-dnf-plugins-core if python3)"],
           recommends=["dnf-plugins-core"], obsoletes=["yum < 4"],
           files=["/usr/bin/dnf", "/etc/dnf/dnf.conf"]),
        _p("yum", "4.10.0-3.nv6", "noarch", requires=["dnf = 4.10.0-3.nv6"],
           files=["/usr/bin/yum", "/etc/yum.conf"]),
        _p("python3-dnf", "4.10.0-3.nv6", "noarch", requires=["python3", "rpm >= 4.14"],
           files=["/usr/lib/python3.9/site-packages/dnf/__init__.py"]),
        _p("python3-dnf-plugins-core", "4.0.24-3.nv6", "noarch", requires=["python3-dnf"],
           files=["/usr/lib/python3.9/site-packages/dnf-plugins/builddep.py"]),
        _p("dnf-plugins-core", "4.0.24-3.nv6", "noarch", requires=["python3-dnf-plugins-core"],
           files=["/usr/share/doc/dnf-plugins-core/README"]),
        _p("python3", "3.9.9-7.nv6", requires=["python3-libs = 3.9.9-7.nv6"],
           provides=["python(abi) = 3.9", "/usr/bin/python3"], files=["/usr/bin/python3.9"]),
        _p("python3-libs", "3.9.9-7.nv6", provides=["libpython3.9.so.1.0()(64bit)"],
           files=["/usr/lib64/libpython3.9.so.1.0"]),
        _p("python3-six", "1.16.0-1.nv6", "noarch", requires=["python(abi) = 3.9"],
           provides=["python-six = 1.16.0-1.nv6"], obsoletes=["python-six < 1.10"],
           files=["/usr/lib/python3.9/site-packages/six.py"]),
        _p("chrony", "4.1-3.nv6", obsoletes=["ntpdate < 4.3"], files=["/usr/sbin/chronyd"]),
        _p("ntpsec", "1.2.1-4.nv6", obsoletes=["ntpdate < 4.3"], files=["/usr/sbin/ntpdate"]),
        _p("systemd", "249-30.nv6", requires=["systemd-libs = 249-30.nv6", "bash"],
           recommends=["systemd-pam"],
           files=["/usr/bin/systemctl", "/usr/lib/systemd/systemd"]),
        _p("systemd-libs", "249-30.nv6", provides=["libsystemd.so.0()(64bit)"],
           files=["/usr/lib64/libsystemd.so.0"]),
        _p("systemd-pam", "249-30.nv6", requires=["systemd = 249-30.nv6"],
           files=["/usr/lib64/security/pam_systemd.so"]),
        # Rich supplements (unless): wanted only where NetworkManager is absent.
        _p("systemd-networkd", "249-30.nv6", requires=["systemd = 249-30.nv6"],
           supplements=["(systemd unless NetworkManager)"],
           files=["/usr/lib/systemd/systemd-networkd"]),
        _p("NetworkManager", "1:1.32.12-2.nv6", requires=["systemd"],
           files=["/usr/sbin/NetworkManager"]),
        # A require that nothing in the destination provides.
        _p("tuned", "2.18.0-1.nv6", "noarch", requires=["python3", "python3-linux-procfs", "systemd"],
           files=["/usr/sbin/tuned", "/etc/tuned/tuned-main.conf"]),
        # A supplement whose condition does not hold on this system.
        _p("man-pages-zh-CN", "1.6.3.4-1.nv6", "noarch", supplements=["(man-db and langpacks-zh_CN)"],
           files=["/usr/share/man/zh_CN/man1/ls.1.gz"]),
        _p("man-db", "2.9.4-3.nv6", requires=["bash"], files=["/usr/bin/man"]),
        # Conflicts with a leftover through a provide, and shares a file with one.
        _p("mariadb-connector-c", "3.2.5-1.nv6", conflicts=["mysql-libs < 8"],
           provides=["libmariadb.so.3()(64bit)"], files=["/usr/lib64/libmariadb.so.3"]),
        _p("nmap-ncat", "2:7.92-1.nv6", requires=["openssl-libs", "mariadb-connector-c"],
           provides=["nc"], files=["/usr/bin/ncat", "/usr/bin/nc", "/usr/share/ncat/ca-bundle.crt"]),
        # Older than the installed third-party build.
        _p("nginx", "1:1.21.5-5.nv6", requires=["openssl-libs"],
           files=["/usr/sbin/nginx", "/etc/nginx/nginx.conf"]),
    ]
    return nv


def community():
    """The destination distribution's community repository (kzpkgs)."""
    return [
        _p("htop", "3.2.1-1.nv6", requires=["ncurses-libs >= 6"], files=["/usr/bin/htop"]),
        _p("axel", "2.17.9-1.nv6", requires=["openssl-libs"], files=["/usr/bin/axel"]),
        # Found for a leftover through its obsoletes.
        _p("python3-requests", "2.25.1-4.nv6", "noarch", requires=["python3", "python3-six"],
           obsoletes=["python-requests < 2.20"],
           files=["/usr/lib/python3.9/site-packages/requests/__init__.py"]),
    ]
