/*
 * Builds the packages, repositories and servers that repository tests run against. build_rpms
 * writes one spec and runs rpmbuild. shared_rpms keeps those packages in one directory for every
 * test process, behind a FileLock, and make_repo copies packages into a directory and runs
 * createrepo_c there. HttpServer runs python3 as a child on a port from free_port, in one of three
 * forms: plain http.server, a noting server that checks Basic credentials, records requests and
 * their client processes, stalls or redirects, or a server paced to a byte rate. RudeServer is an
 * in-process socket thread that answers each connection with fixed bytes and optional filler.
 */
#include "testkit/repo_fixture.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "testkit/file_lock.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/command.hpp"

extern char** environ;

namespace vorn::repo_test {

namespace fs = std::filesystem;

namespace {

sockaddr_in loopback(int port, const std::string& host = "127.0.0.1") {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not a loopback address: " + host);
    return address;
}

// A successful connect is taken as the server listening; the probe is closed without sending
// anything.
bool accepts_connections(int port, const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port, host);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The server of ServeOptions. The program at the other end of a connection is found as
// an attacker on the machine would find it: by the socket in /proc/net/tcp and the
// process that holds it, whose command line and environment /proc shows.
const char* const kNotingServer = R"PY(
import base64, http.server, json, os, ssl, sys, time
port, directory, record, stall = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == 'stall'
tls_pem, host, redirect = sys.argv[5], sys.argv[6], sys.argv[7]
credentials = os.environ.get('VORN_TEST_CREDENTIALS', '')

def client_process(client_port):
    inode = None
    for table in ('/proc/net/tcp', '/proc/net/tcp6'):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            local, remote = (int(f.rsplit(':', 1)[1], 16) for f in fields[1:3])
            if (local, remote) == (client_port, port):
                inode = fields[9]
    target = 'socket:[%s]' % inode
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            if any(os.readlink('/proc/%s/fd/%s' % (pid, fd)) == target
                   for fd in os.listdir('/proc/%s/fd' % pid)):
                return pid
        except OSError:
            pass
    return None

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=directory, **kwargs)

    def log_message(self, *args):
        pass

    def note(self):
        entry = {'path': self.path, 'host': self.headers.get('Host'),
                 'user_agent': self.headers.get('User-Agent'), 'cookie': self.headers.get('Cookie'),
                 'authorization': None}
        authorization = self.headers.get('Authorization') or ''
        if authorization.startswith('Basic '):
            entry['authorization'] = base64.b64decode(authorization[6:]).decode('utf-8', 'replace')
        pid = client_process(self.client_address[1])
        if pid:
            entry['pid'] = int(pid)
            entry['argv'] = [arg.decode('utf-8', 'replace') for arg in
                             open('/proc/%s/cmdline' % pid, 'rb').read().split(b'\0')[:-1]]
            entry['environment'] = open('/proc/%s/environ' % pid, 'rb').read().decode(
                'utf-8', 'replace')
            for name, fd in (('stdin', 0), ('descriptor_3', 3)):
                try:
                    entry[name] = os.readlink('/proc/%s/fd/%d' % (pid, fd))
                except OSError:
                    pass
        with open(record, 'a') as out:
            out.write(json.dumps(entry) + '\n')

    def do_GET(self):
        if record:
            self.note()
        expected = 'Basic ' + base64.b64encode(credentials.encode()).decode()
        if credentials and self.headers.get('Authorization') != expected:
            self.send_response(401)
            self.send_header('WWW-Authenticate', 'Basic realm="repository"')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if stall:
            time.sleep(3600)
        if redirect.startswith('/') and self.path.startswith(redirect + '/'):
            self.path = self.path[len(redirect):]
        elif redirect:
            self.send_response(302)
            self.send_header('Location', redirect + self.path)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()

server = http.server.HTTPServer((host, port), Handler)
if tls_pem:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(tls_pem)
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
)PY";

}  // namespace

// dir is passed to the shell as $0 and quoted there, so its name never becomes command text; any
// nonzero exit of the whole line throws, naming the line.
void sh(const fs::path& dir, const std::string& line) {
    const auto run =
        command::Command::run_single_cmd_status({"sh", "-c", "cd \"$0\" && " + line, dir.string()});
    if (run.returncode != 0) throw std::runtime_error("fixture command failed: " + line);
}

std::vector<fs::path> build_rpms(const fs::path& dir, const std::vector<std::string>& names) {
    // One spec whose subpackages are the named packages: a single rpmbuild run however
    // many packages a test wants.
    std::string spec =
        "Name: vorn-fixture\nVersion: 1.0\nRelease: 1\nSummary: test packages\nLicense: MIT\n"
        "BuildArch: noarch\n%description\ntest packages\n%install\n";
    // Each package owns /usr/share/<name> holding a file data whose text is the name, so every
    // package has exactly one file and no two packages clash.
    for (const auto& name : names) {
        spec += "mkdir -p %{buildroot}/usr/share/" + name + "\necho " + name +
                " > %{buildroot}/usr/share/" + name + "/data\n";
    }
    // %package -n names each subpackage exactly as given. The main package has no %files, so
    // rpmbuild writes only the named packages.
    for (const auto& name : names) {
        spec += "%package -n " + name + "\nSummary: test package " + name + "\n%description -n " +
                name + "\ntest package\n%files -n " + name + "\n/usr/share/" + name + "\n";
    }
    testkit::write_file(dir / "fixture.spec", spec);
    // _topdir keeps all build output under dir/top; __os_install_post set to nothing turns off the
    // scripts run after %install, and _build_id_links none leaves build-id links out.
    sh(dir,
       "OMP_WAIT_POLICY=passive rpmbuild -bb --quiet --define \"_topdir $PWD/top\" --define "
       "'__os_install_post "
       "%{nil}' --define '_build_id_links none' fixture.spec >/dev/null 2>&1");
    // The paths follow from the spec header: the name foo gives
    // top/RPMS/noarch/foo-1.0-1.noarch.rpm.
    std::vector<fs::path> rpms;
    for (const auto& name : names)
        rpms.push_back(dir / "top" / "RPMS" / "noarch" / (name + "-1.0-1.noarch.rpm"));
    return rpms;
}

std::vector<fs::path> shared_rpms(const std::vector<std::string>& names) {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    // Without VORN_BINARY_DIR, the cache goes to the system temporary directory.
    const fs::path dir =
        fs::path(binary_dir ? binary_dir : fs::temp_directory_path().string()) / "test-rpms";
    fs::create_directories(dir);
    // The lock is held until return, so when two processes want the same missing package, the
    // second waits, then finds the file and builds nothing.
    const testkit::FileLock lock(dir / ".lock");
    std::vector<fs::path> rpms;
    std::vector<std::string> missing;
    for (const auto& name : names) {
        const fs::path rpm = dir / "top" / "RPMS" / "noarch" / (name + "-1.0-1.noarch.rpm");
        if (!fs::exists(rpm)) missing.push_back(name);
        rpms.push_back(rpm);
    }
    // Only missing names are built. fixture.spec is rewritten for them, but packages built earlier
    // stay in the same top directory.
    if (!missing.empty()) build_rpms(dir, missing);
    return rpms;
}

void make_repo(const fs::path& repo_dir, const std::vector<fs::path>& rpms,
               const std::string& createrepo_options) {
    fs::create_directories(repo_dir);
    for (const auto& rpm : rpms)
        fs::copy_file(rpm, repo_dir / rpm.filename(), fs::copy_options::overwrite_existing);
    // The options string becomes shell text ahead of ".", so several options can be given in it.
    sh(repo_dir, "createrepo_c -q " + createrepo_options + " . >/dev/null");
}

fs::path repodata_file(const fs::path& repo_dir, const std::string& part) {
    // This returns the first match in directory order; if several names contain part, which one
    // comes first is not fixed.
    for (const auto& entry : fs::directory_iterator(repo_dir / "repodata")) {
        if (entry.path().filename().string().find(part) != std::string::npos) return entry.path();
    }
    throw std::runtime_error("no repodata file with " + part);
}

// Binding port 0 makes the kernel choose a free port, read back by getsockname. The socket is
// closed before returning, so the server can bind that number.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

namespace {

// http.server's handler with the copy of a file paced: it sends in 64 KiB pieces and
// sleeps whenever it is ahead of the rate.
const char* const kPacedServer = R"(
import functools, http.server, sys, time
port, directory, rate = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
class Paced(http.server.SimpleHTTPRequestHandler):
    def copyfile(self, source, out):
        start, sent = time.monotonic(), 0
        while True:
            piece = source.read(65536)
            if not piece:
                return
            out.write(piece)
            sent += len(piece)
            ahead = sent / rate - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    def log_message(self, *args):
        pass
handler = functools.partial(Paced, directory=directory)
http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()
)";

}  // namespace

std::vector<std::string> password_pieces(const std::string& password) {
    std::vector<std::string> pieces;
    // Every four-character run of the password: "secret" gives secr, ecre and cret, and a password
    // under four characters gives none.
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) pieces.push_back(password.substr(i, 4));
    return pieces;
}

std::string basic_credentials(const std::string& user_password) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Base64 with '=' padding, three bytes to four characters. For "user:pw" (seven bytes), two
    // full groups give eight characters; the last group has taken 1, so k 0 and 1 emit digits and
    // k 2 and 3 emit '=', twelve in all.
    for (std::size_t i = 0; i < user_password.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t taken = std::min<std::size_t>(3, user_password.size() - i);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto byte = k < taken ? static_cast<unsigned char>(user_password[i + k]) : 0;
            group = group << 8 | byte;
        }
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= taken ? kDigits[group >> (18 - 6 * k) & 0x3f] : '=';
    }
    return out;
}

HttpServer::HttpServer(const fs::path& root, const ServeOptions& options)
    : port_(free_port()), host_(options.host), scheme_(options.tls_pem.empty() ? "http" : "https") {
    const std::string port = std::to_string(port_);
    const std::string directory = root.string();
    std::vector<std::string> args = {"/usr/bin/python3", "-m",  "http.server", port,
                                     "--bind",           host_, "--directory", directory};
    // The credentials go by the environment: the test looks for them on command lines.
    std::vector<std::string> environment;
    for (char** item = environ; *item; ++item) environment.emplace_back(*item);
    // Any of credentials, record, certificate or redirect selects the noting server. It answers
    // 401 unless Authorization is Basic of exactly those credentials, sleeps an hour when stalled,
    // strips a redirect starting with '/' from paths under it, and answers any other redirect with
    // a 302 to redirect plus path.
    if (!options.credentials.empty() || !options.record.empty() || !options.tls_pem.empty() ||
        !options.redirect.empty()) {
        // Arguments go by position: port, directory, record file, "stall" or empty, certificate,
        // host, redirect. For a record file, it appends one JSON line per request with path, Host,
        // User-Agent, Cookie and decoded Basic credentials, and, when the client's socket shows in
        // /proc/net/tcp, that client's pid, argv, environment and descriptor 0 and 3 targets.
        args = {"/usr/bin/python3",
                "-c",
                kNotingServer,
                port,
                directory,
                options.record.string(),
                options.stall ? "stall" : "",
                options.tls_pem.string(),
                host_,
                options.redirect};
        environment.push_back("VORN_TEST_CREDENTIALS=" + options.credentials);
    }
    if (options.bytes_per_second > 0) {
        args = {"/usr/bin/python3", "-c",
                kPacedServer,       port,
                directory,          std::to_string(options.bytes_per_second)};
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed =
        ::posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start python3");
    // Waits up to 20 seconds, probing every 20 ms, for python to start and listen.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts_connections(port_, host_)) {
        if (std::chrono::steady_clock::now() > give_up)
            throw std::runtime_error("http.server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HttpServer::~HttpServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string HttpServer::url(const std::string& path) const {
    return scheme_ + "://" + host_ + ":" + std::to_string(port_) + "/" + path;
}

RudeServer::RudeServer(std::string reply, std::size_t then_stream)
    : reply_(std::move(reply)), then_stream_(then_stream) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        throw std::runtime_error("cannot listen");
    }
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // One thread serves connections one at a time. The 50 ms poll timeout makes it check stop_ at
    // least that often while idle, so the destructor's join returns soon after.
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            // MSG_NOSIGNAL makes a send to a client that has gone fail with an error instead of
            // raising SIGPIPE, which would end the test process.
            if (!reply_.empty()) (void)::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            if (then_stream_) stream_to(client);
            ::close(client);
        }
    });
}

RudeServer::~RudeServer() {
    // stop_ ends both the accept loop and any stream in progress. The join comes before the
    // listener is closed, because the thread still polls it.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

// Ends when the client goes, when then_stream_ bytes are out, after half a minute, or
// when the server is stopped; a client that stops reading ends it within a second.
void RudeServer::stream_to(int client) {
    // With a one-second send timeout, a client that stopped reading makes send fail, which ends
    // the loop.
    const timeval wait{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const std::string filler(64 * 1024, ' ');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::size_t sent = 0; sent < then_stream_ && !stop_;) {
        if (std::chrono::steady_clock::now() > deadline) break;
        // At most one 64 KiB piece per send, less at the end: then_stream_ of 100000 goes out as
        // 65536 and then 34464 bytes when each send takes a whole piece.
        const ssize_t wrote = ::send(client, filler.data(),
                                     std::min(filler.size(), then_stream_ - sent), MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
        // sent measures this connection against then_stream_, while streamed_ totals the bytes of
        // every connection.
        streamed_ += static_cast<std::size_t>(wrote);
    }
}

std::string RudeServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace vorn::repo_test
