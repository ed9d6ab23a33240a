// fake_game_port.h — for the master's tests: a loopback UDP port that answers "HELLO" the way
// it is told, on a thread of its own.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "common/loopback.h"

// A game port that answers each "HELLO" with the given bytes, from `from` when it is a socket
// (a second socket), else from itself. An empty answer: silence.
struct FakeGamePort {
    int socket = loopback_socket(SOCK_DGRAM);
    int from = -1;
    std::string answer;
    std::atomic<bool> stop{false};
    std::atomic<int> hellos{0};
    std::thread thread;

    explicit FakeGamePort(std::string reply, bool from_elsewhere = false) : answer(std::move(reply)) {
        if (from_elsewhere)
            from = loopback_socket(SOCK_DGRAM);
        thread = std::thread([this] { run(); });
    }
    ~FakeGamePort() {
        stop = true;
        thread.join();
        close(socket);
        if (from >= 0)
            close(from);
    }
    int port() const { return socket_port(socket); }
    void run() {
        while (!stop) {
            pollfd p = {socket, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            char data[64];
            sockaddr_in peer{};
            socklen_t n = sizeof peer;
            ssize_t got = recvfrom(socket, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&peer), &n);
            if (got == 5 && std::memcmp(data, "HELLO", 5) == 0) {
                hellos++;
                if (!answer.empty())
                    sendto(from >= 0 ? from : socket, answer.data(), answer.size(), 0,
                           reinterpret_cast<sockaddr*>(&peer), n);
            }
        }
    }
};
