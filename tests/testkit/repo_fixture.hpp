#pragma once
// Real repositories for the metadata tests: tiny RPMs built with rpmbuild, indexed by
// createrepo_c, and served on 127.0.0.1 by python3's http.server, by a server that
// drops every connection, or by one that sends half a file.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vorn::repo_test {

// Runs a shell line inside dir; a failure throws.
void sh(const std::filesystem::path& dir, const std::string& line);

// Builds noarch RPMs with the given names (version 1.0) into dir; returns their paths.
std::vector<std::filesystem::path> build_rpms(const std::filesystem::path& dir,
                                              const std::vector<std::string>& names);

// The same RPMs built once for all test processes of the build tree (a lock keeps
// concurrent processes from building them twice).
std::vector<std::filesystem::path> shared_rpms(const std::vector<std::string>& names);

// Copies the RPMs into repo_dir and runs createrepo_c with the extra options.
void make_repo(const std::filesystem::path& repo_dir,
               const std::vector<std::filesystem::path>& rpms,
               const std::string& createrepo_options = "");

// Files of repo_dir/repodata whose names contain part.
std::filesystem::path repodata_file(const std::filesystem::path& repo_dir, const std::string& part);

// A port on 127.0.0.1 that nothing listens on at the moment.
int free_port();

// What a served repository asks of its clients and notes about them.
struct ServeOptions {
    // "user:password" that every request must carry (Basic authentication); "" asks none.
    std::string credentials;
    // Where a JSON line per request goes: "path", "host" (its Host header), "user_agent",
    // "cookie" (its Cookie header, else null), "authorization" (the "user:password" of a
    // Basic authorization, else null), and of the program at the other end of the
    // connection, as /proc shows it, "pid", "argv", "environment" (its entries joined by NUL
    // bytes), "stdin" and "descriptor_3" (what its descriptors 0 and 3 are). "" notes
    // nothing.
    std::filesystem::path record;
    // Each request that passes the authentication, once noted, waits until the server is
    // stopped.
    bool stall = false;
    // A PEM file with the key and certificate of an HTTPS server; "" serves plain HTTP.
    std::filesystem::path tls_pem;
    // Each file is sent at this many bytes a second (a large download that takes its
    // time); 0 sends at once. Not with the options above.
    std::size_t bytes_per_second = 0;
    // The loopback address to listen on.
    std::string host = "127.0.0.1";
    // Where each request that passes the authentication is sent on: the path is appended
    // to this address in a 302 answer. An address that is a path alone ("/moved") is one
    // of this server, where the file is served whose path follows it. "" serves the file.
    std::string redirect;
};

// Every run of four characters of a password, for tests that look for any part of it.
std::vector<std::string> password_pieces(const std::string& password);

// "user:password" in base64, as a Basic authorization header carries it.
std::string basic_credentials(const std::string& user_password);

// python3's http.server for root on a loopback address, stopped with the object.
class HttpServer {
  public:
    explicit HttpServer(const std::filesystem::path& root, const ServeOptions& options = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    std::string url(const std::string& path = "") const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string host_;
    std::string scheme_ = "http";
};

// Accepts connections on 127.0.0.1 and answers each with `reply` (possibly nothing),
// then with up to `then_stream` bytes of filler for as long as the client reads (a
// server that sends without end, bounded for the test), before closing it.
class RudeServer {
  public:
    explicit RudeServer(std::string reply, std::size_t then_stream = 0);
    ~RudeServer();
    RudeServer(const RudeServer&) = delete;
    RudeServer& operator=(const RudeServer&) = delete;
    std::string url(const std::string& path = "") const;
    int connections() const { return connections_; }
    // Filler bytes sent so far, over all connections.
    std::size_t streamed() const { return streamed_; }

  private:
    void stream_to(int client);

    int listener_ = -1;
    int port_ = 0;
    std::string reply_;
    std::size_t then_stream_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<std::size_t> streamed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vorn::repo_test
