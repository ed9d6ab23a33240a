// tls_server.h — for the HTTPS tests: a certificate made for the test and `openssl s_server`
// answering on a loopback port with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class LoopbackTlsServer {
public:
    // A self-signed certificate naming san ("IP:127.0.0.1", "DNS:other.example") in dir, and a
    // server with it on 127.0.0.1, a port the system picks. ok() tells whether both started.
    LoopbackTlsServer(const std::string& dir, const std::string& san) : cert_(dir + "/cert.pem"), key_(dir + "/key.pem") {
        if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", "/CN=delvora-test", "-addext", "subjectAltName=" + san,
                 "-keyout", key_, "-out", cert_}) != 0)
            return;
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert_,
                                         "-key", key_, "-www"};
        std::vector<char*> argv = pointers(args);
        int error = posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (error != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        // The server prints "ACCEPT 127.0.0.1:<port>" once it listens.
        FILE* lines = fdopen(out[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, lines))
            if (std::sscanf(line, "ACCEPT 127.0.0.1:%d", &port_) == 1)
                break;
        output_ = lines;
    }
    ~LoopbackTlsServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_)
            std::fclose(output_);
    }
    bool ok() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    const std::string& certificate() const { return cert_; }

private:
    static std::vector<char*> pointers(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return argv;
    }
    // Runs a program to its end, its output dropped; its exit status, -1 when it did not run.
    static int run(std::vector<std::string> args) {
        std::vector<char*> argv = pointers(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string cert_, key_;
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* output_ = nullptr;
};
