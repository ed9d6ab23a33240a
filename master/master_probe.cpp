// master_probe.cpp — the HELLO check over a connected UDP socket, waiting with poll.
#include "master_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

bool is_hi(const uint8_t* data, ssize_t n) {
    // The length is tested first, so data[2] is read only when a third byte arrived: "HI" and
    // "HI\0..." pass, "HIT" does not.
    return n >= 2 && data[0] == 'H' && data[1] == 'I' && (n == 2 || data[2] == 0);
}

}  // namespace

bool master_probe_hello(uint32_t host, int port, double timeout) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = host;
    // Connected, the socket receives only from that address and port: no one else can answer
    // for the server.
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return false;
    }
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    auto end = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(timeout));
    // With a timeout of 2 seconds the second HELLO goes out after 1, in case the first datagram or
    // its answer was lost.
    auto resend = start + (end - start) / 2;
    bool resent = false;
    bool answered = false;
    bool sent = send(s, "HELLO", 5, 0) == 5;
    while (sent && !answered) {
        auto now = clock::now();
        if (now >= end)
            break;
        if (!resent && now >= resend) {
            resent = true;
            if (send(s, "HELLO", 5, 0) != 5)
                break;
        }
        auto until = resent ? end : resend;
        // The cast drops fractions, so 0.4 ms left would become a wait of 0 and the loop would
        // spin; the added millisecond prevents that.
        int wait_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        pollfd p = {s, POLLIN, 0};
        int ready = poll(&p, 1, wait_ms);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        uint8_t answer[512];
        // poll can report a datagram that is then discarded, for example for a bad checksum; a
        // blocking recv could then wait past the deadline.
        ssize_t n = recv(s, answer, sizeof answer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0)
            break;  // ECONNREFUSED: nothing listens on that port
        // Another datagram does not end the wait: the loop listens on until the deadline, and a
        // later HI still counts.
        answered = is_hi(answer, n);
    }
    close(s);
    return answered;
}
