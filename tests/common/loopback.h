// loopback.h — for tests: sockets bound on 127.0.0.1, a free port chosen by the system.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A socket of type (SOCK_DGRAM, SOCK_STREAM) bound to 127.0.0.1:port, port 0 for one the
// system picks free; -1 when the port is taken.
inline int loopback_socket(int type, int port = 0) {
    int s = socket(AF_INET, type, 0);
    if (s < 0)
        return -1;
    if (type == SOCK_STREAM) {
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The port a bound socket has.
inline int socket_port(int s) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}
