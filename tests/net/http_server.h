// http_server.h — a loopback HTTP server on its own thread for the HTTP client tests: it
// answers each path with canned raw bytes and records every request it read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback.h"

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        listener_ = loopback_socket(SOCK_STREAM);
        listen(listener_, 16);
        port_ = socket_port(listener_);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    // The raw bytes sent for a request of this path; other paths get a 404. STALL keeps the
    // connection open without an answer until the server ends.
    static constexpr const char* STALL = "<stall>";
    void serve(const std::string& path, const std::string& raw) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = raw;
    }
    static std::string ok(const std::string& body, const char* type = "application/json") {
        return std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p = {listener_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            answer(client);
            close(client);
        }
    }
    void answer(int client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p = {client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0)
                return;
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        std::string raw = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            size_t start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            auto it = routes_.find(path);
            if (it != routes_.end())
                raw = it->second;
        }
        if (raw == STALL) {
            while (!stop_)
                usleep(1000);
            return;
        }
        size_t sent = 0;
        while (sent < raw.size()) {
            ssize_t n = send(client, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> routes_;
    std::vector<std::string> requests_;
};

#include "common/wait.h"
#include "net/http.h"

// Polls a request until it is no longer pending (the server thread answers within moments);
// still pending past the tests' wait bound.
inline int web_wait(WebRequest* request) {
    int status = WEB_PENDING;
    test_wait_until([&] { return (status = web_process(request)) != WEB_PENDING; });
    return status;
}
